// Do and inline images in the interpreter: forms run as nested content,
// images are decoded (once per render when they are shared objects) and
// drawn into the unit square of user space.

#include <algorithm>
#include <array>
#include <cmath>

#include "cos/utf8.hpp"
#include "pdf/extract/inline_image.hpp"
#include "render/caches.hpp"
#include "render/content.hpp"
#include "render/numbers.hpp"
#include "render/xobject/decode.hpp"
#include "render/xobject/image.hpp"

namespace folivant::render::content {

namespace {

std::uint32_t colour_key(const color::Rgb& rgb) {
    std::uint32_t key = 0;
    for (const float c : rgb) {
        key = key << 8 | static_cast<std::uint32_t>(std::lround(std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f) * 255.0f));
    }
    return key;
}

// Exactly `count` numbers among the array's elements.
template <std::size_t count>
std::optional<std::array<float, count>> numbers_of(const parser::reader::PdfReader& reader, const cos::object::Object* entry) {
    const auto* items = entry != nullptr ? reader.resolve(*entry).as_array() : nullptr;
    if (items == nullptr) return std::nullopt;
    std::array<float, count> out{};
    std::size_t n = 0;
    for (const auto& item : *items) {
        const auto v = float_of(&item);
        if (!v) continue;
        if (n == count) return std::nullopt;
        out[n++] = *v;
    }
    if (n != count) return std::nullopt;
    return out;
}

}  // namespace

bool Renderer::transparency_group(const cos::object::Dict& form) const {
    const auto* entry = form.get("Group");
    const cos::object::Dict* group = entry != nullptr ? reader_.resolve_dict(*entry) : nullptr;
    const auto* kind = group != nullptr ? group->get("S") : nullptr;
    return kind != nullptr && reader_.resolve(*kind).is_name("Transparency");
}

ObjectKey key_of(const cos::object::Object& entry) {
    if (const auto ref = entry.as_reference()) return {ref->num, ref->gen, nullptr};
    return {0, 0, &entry};
}

RenderCaches& Renderer::caches() {
    if (!caches_) caches_ = std::make_shared<RenderCaches>();
    return *caches_;
}

const Resources& Renderer::resources_of(const cos::object::Dict& dict) {
    auto& slot = caches().resources[&dict];
    if (!slot) slot = std::make_unique<const Resources>(reader_, &dict);
    return *slot;
}

bool Renderer::afford_decoding(const cos::object::Dict& image, std::size_t stored, const Resources& resources) {
    const auto* smask = image.get("SMask");
    const auto* mask = smask != nullptr ? reader_.resolve(*smask).as_stream() : nullptr;
    std::uint64_t decoded = xobject::decoded_bytes(reader_, image, resources);
    if (mask != nullptr) {
        stored += mask->data.size();
        decoded += xobject::decoded_bytes(reader_, mask->dict, resources);
    }
    return work_.take_operations(stored + decoded / decoded_bytes_per_operation +
                                 xobject::conversion_steps(reader_, image, resources) / image_steps_per_operation);
}

bool Renderer::afford_decoded(std::uint64_t bytes, std::uint64_t steps) {
    return work_.take_operations(bytes / decoded_bytes_per_operation + steps / image_steps_per_operation);
}

void Renderer::grant_for_image(const cos::object::Object& entry, std::size_t stored) {
    if (caches().counted.insert(key_of(entry)).second) work_.grant(stored * operations_per_byte, 0);
}

xobject::Shown Renderer::shown(const gstate::GState& gstate, const cos::object::Dict& image) const {
    const canvas::Matrix m = base_ * gstate.ctm;
    // Smoothed where the image asks for it (Interpolate, or an inline
    // image's I); sharp otherwise, as other viewers draw it.
    const auto* flag = xobject::entry(reader_, image, "Interpolate", "I");
    const bool smooth = flag != nullptr && flag->as_bool() == true;
    return {std::hypot(static_cast<double>(m.a), static_cast<double>(m.b)),
            std::hypot(static_cast<double>(m.c), static_cast<double>(m.d)),
            smooth ? canvas::Magnified::Smooth : canvas::Magnified::Sharp};
}

void Renderer::refuse_image(std::string_view kind, std::string_view name, const cos::object::Object* entry,
                            std::string reason) {
    reads_.refuse(parser::reader::Refusal{
        std::string(kind) + (name.empty() ? "" : " " + cos::utf8::lossy(name)),
        entry != nullptr && entry->as_reference() ? std::optional<std::uint32_t>(entry->as_reference()->num)
                                                  : std::nullopt,
        std::move(reason),
        {}});
    work_.stop();
}

void Renderer::draw_image(const canvas::Pixmap& image, const gstate::GState& gstate, const xobject::Shown& shown) {
    const float pw = static_cast<float>(image.width());
    const float ph = static_cast<float>(image.height());
    // The top row goes to the top of the unit square.
    const canvas::Matrix transform = base_ * gstate.ctm * canvas::Matrix{1 / pw, 0, 0, -1 / ph, 0, 1};
    canvas_->draw_image(image, transform, gstate.fill_alpha, gstate.blend_mode, gstate.clip, shown.magnified);
}

void Renderer::do_xobject(std::string_view name, const Resources& resources, const gstate::GState& gstate,
                          std::uint32_t depth) {
    const cos::object::Object* entry = resources.find(ResourceKind::XObject, name);
    if (entry == nullptr) return;
    const auto* stream = reader_.resolve(*entry).as_stream();
    if (stream == nullptr) return;
    const auto* subtype = stream->dict.get("Subtype");
    const auto* kind = subtype != nullptr ? subtype->as_name() : nullptr;
    if (kind == nullptr) return;
    if (kind->text == "Form") {
        run_form(name, *entry, *stream, resources, gstate, depth);
    } else if (kind->text == "Image") {
        draw_image_xobject(name, *entry, *stream, resources, gstate);
    }
}

void Renderer::draw_image_xobject(std::string_view name, const cos::object::Object& entry,
                                  const cos::object::Stream& stream, const Resources& resources,
                                  const gstate::GState& gstate) {
    const bool mask = xobject::is_image_mask(reader_, stream.dict);
    if (gstate.colourless && !mask) return;
    const xobject::Shown size = shown(gstate, stream.dict);
    const auto declared = xobject::Size{xobject::dimension(reader_, stream.dict, "Width", "W").value_or(0),
                                        xobject::dimension(reader_, stream.dict, "Height", "H").value_or(0)};
    const xobject::Size kept = xobject::kept_size(declared, size);
    const auto key = std::make_tuple(key_of(entry), mask ? colour_key(gstate.fill_rgb) : 0u,
                                     std::uint64_t{kept.width} << 32 | kept.height);
    auto& cache = caches();
    if (const auto found = cache.images.find(key); found != cache.images.end()) {
        if (found->second) draw_image(*found->second, gstate, size);
        return;
    }
    if (work_.spent()) return;
    const auto* smask = stream.dict.get("SMask");
    grant_for_image(entry, stream.data.size());
    if (const auto* mask = smask != nullptr ? reader_.resolve(*smask).as_stream() : nullptr) {
        grant_for_image(*smask, mask->data.size());
    }
    if (!afford_decoding(stream.dict, stream.data.size(), resources)) {
        refuse_image("image XObject", name, &entry, "decoding it needs more work than one render allows");
        return;
    }
    // An image, or a soft mask that many images share, is bounded by its
    // own size the first time and by the reader's budget after that.
    const auto decoding = [&cache](const ObjectKey& object) {
        return cache.decoded_images.insert(object).second ? xobject::Decoding::First : xobject::Decoding::Again;
    };
    auto image = xobject::decode_image(reader_, xobject::StoredImage::of(stream), resources, gstate.fill_rgb,
                                       decoding(std::get<0>(key)),
                                       smask != nullptr ? decoding(key_of(*smask)) : xobject::Decoding::First, size,
                                       [this](std::uint64_t bytes, std::uint64_t steps) {
                                           return afford_decoded(bytes, steps);
                                       });
    if (!image) {
        // An image left out for its kind or damage is left out; one past a
        // limit fails the page rather than leave it out unsaid.
        if (!image.error().limit.empty()) refuse_image("image XObject", name, &entry, image.error().limit);
        cache.images.emplace(key, nullptr);
        return;
    }
    const std::uint64_t bytes = std::uint64_t{image->width()} * image->height() * 4;
    if (cache.image_bytes + bytes > RenderCaches::max_image_bytes) {
        draw_image(*image, gstate, size);
        return;
    }
    cache.image_bytes += bytes;
    auto shared = std::make_shared<const canvas::Pixmap>(std::move(*image));
    cache.images.emplace(key, shared);
    draw_image(*shared, gstate, size);
}

std::shared_ptr<const cos::Bytes> Renderer::nested_content(const cos::object::Object& entry,
                                                           const cos::object::Stream& stream,
                                                           const parser::reader::StreamRole& role) {
    auto& cache = caches();
    const ObjectKey key = key_of(entry);
    // Kept content runs again at the cost of its bytes and tokens (run()).
    // A small form (a plot's marker, a glyph) drawn at every point of a page
    // costs that alone, in proportion to the page; reading a larger one
    // again also costs what decoding it again would, so that a form drawn
    // over and over stays within what the call may read again.
    if (const auto found = cache.forms.find(key); found != cache.forms.end()) {
        if (found->second->size() <= max_free_rerun_bytes || reads_.again(stream, role)) return found->second;
        work_.stop();
        return nullptr;
    }
    auto data = reads_.decode(stream, role);
    if (reads_.refused()) {
        work_.stop();
        return nullptr;
    }
    auto content = std::make_shared<const cos::Bytes>(data ? std::move(*data) : cos::Bytes{});
    // Part of what the page holds, counted once however often it runs.
    if (cache.counted.insert(key).second) grant_for(content->size());
    if (cache.form_bytes + content->size() <= RenderCaches::max_form_bytes) {
        cache.form_bytes += content->size();
        cache.forms.emplace(key, content);
    }
    return content;
}

void Renderer::clip_to_box(gstate::GState& state, const std::array<float, 4>& box) const {
    const auto [x0, y0, x1, y1] = box;
    canvas::PathBuilder rect;
    rect.move_to(std::min(x0, x1), std::min(y0, y1));
    rect.line_to(std::max(x0, x1), std::min(y0, y1));
    rect.line_to(std::max(x0, x1), std::max(y0, y1));
    rect.line_to(std::min(x0, x1), std::max(y0, y1));
    rect.close();
    if (auto path = rect.finish()) {
        intersect_clip(state, std::make_shared<const canvas::Path>(std::move(*path)), canvas::FillRule::NonZero,
                       base_ * state.ctm);
    }
}

void Renderer::run_placed(cos::ByteView content, const parser::reader::StreamRole& role, const Resources& resources,
                          float x, float y, float width, float height) {
    gstate::GState state;
    state.ctm = canvas::Matrix{1, 0, 0, 1, x, y};
    clip_to_box(state, {0, 0, width, height});
    run(content, role, resources, std::move(state), 1);
}

void Renderer::run_form(std::string_view name, const cos::object::Object& entry, const cos::object::Stream& form,
                        const Resources& resources, const gstate::GState& gstate, std::uint32_t depth) {
    if (depth + 1 > max_run_depth) return;
    const auto running = running_.enter(form);
    if (!running) return;
    gstate::GState state = gstate;
    if (transparency_group(form.dict)) {
        // Its objects are painted one by one: the group's opacity, the fill
        // opacity in force here (a group is painted as a fill is), applies
        // to each, strokes too, times what its content sets.
        state.group_alpha = state.stroke_alpha = state.fill_alpha;
    }
    if (const auto m = numbers_of<6>(reader_, form.dict.get("Matrix"))) {
        state.ctm = state.ctm * canvas::Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
    }
    if (const auto box = numbers_of<4>(reader_, form.dict.get("BBox"))) clip_to_box(state, *box);
    const auto* own = form.dict.get("Resources");
    const cos::object::Dict* own_dict = own != nullptr ? reader_.resolve_dict(*own) : nullptr;

    const parser::reader::StreamRole role{"form XObject", name, &entry};
    const auto content = nested_content(entry, form, role);
    if (content == nullptr) return;
    run(*content, role, own_dict != nullptr ? resources_of(*own_dict) : resources, std::move(state), depth + 1);
}

void Renderer::draw_inline_image(const cos::object::Dict& dict, cos::ByteView data, const Resources& resources,
                                 const gstate::GState& gstate) {
    if (work_.spent() || (gstate.colourless && !xobject::is_image_mask(reader_, dict))) return;
    // Decoded as an image XObject with the same entries is, each time it is
    // drawn: content is read afresh at every run.
    const cos::object::Dict image = pdf::extract::image_dictionary(dict);
    if (!afford_decoding(image, data.size(), resources)) {
        refuse_image("inline image", {}, nullptr, "decoding it needs more work than one render allows");
        return;
    }
    const xobject::Shown size = shown(gstate, image);
    const auto drawn = xobject::decode_image(
        reader_, xobject::StoredImage{image, data}, resources, gstate.fill_rgb, xobject::Decoding::First,
        xobject::Decoding::First, size,
        [this](std::uint64_t bytes, std::uint64_t steps) { return afford_decoded(bytes, steps); });
    if (drawn) {
        draw_image(*drawn, gstate, size);
    } else if (!drawn.error().limit.empty()) {
        refuse_image("inline image", {}, nullptr, drawn.error().limit);
    }
}

}  // namespace folivant::render::content
