#pragma once
// Where an emitter of objects (an embedded font, for one) puts what it
// makes: the file writer of a new document, or the objects an edited
// document is saved with. Each object added gets the reference returned.

#include "cos/object.hpp"

namespace folivant::pdf {

class ObjectSink {
public:
    virtual ~ObjectSink() = default;
    virtual cos::object::Reference add(cos::object::Object object) = 0;
};

}  // namespace folivant::pdf
