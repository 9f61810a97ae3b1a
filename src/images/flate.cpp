/*
 * Image sample compression delegates to the writer's zlib encoder.
 */
#include "images/flate.hpp"

#include "writer/flate.hpp"

namespace folivant::images {

cos::Bytes flate_encode(cos::ByteView data) { return writer::flate_encode(data); }

}  // namespace folivant::images
