// Stand-in until document serialisation lands; removed then.
#include "pdf/document.hpp"

namespace folivant::pdf {

std::expected<cos::Bytes, BuildError> Document::to_bytes() const {
    return std::unexpected(BuildError{BuildError::Invalid{"not yet"}});
}

}  // namespace folivant::pdf
