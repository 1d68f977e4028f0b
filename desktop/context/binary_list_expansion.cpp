#include "context/binary_list_expansion.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace kestrune {
namespace {

constexpr std::string_view kMagic = "bplist00";
// The list ends in 6 unused bytes, the widths of an offset and of a reference (one byte each),
// the number of objects, the top object and where the offset table starts (8 bytes each).
constexpr std::size_t kTrailerSize = 32;

// The big-endian number of `width` bytes (1 to 8) at `at`; the caller has checked the range.
std::uint64_t read_number(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint64_t add_up_to(std::uint64_t a, std::uint64_t b, std::uint64_t ceiling) {
  return a >= ceiling || b >= ceiling - a ? ceiling : a + b;
}

// What the count needs of one object: its own share, and where its references stand.
struct ObjectShape {
  std::uint64_t own = 1;  // one for the object, plus its text's or data's bytes
  std::size_t referencesAt = 0;
  std::uint64_t references = 0;  // a dictionary's keys and values both
};

class BinaryList {
 public:
  static std::optional<BinaryList> open(std::string_view bytes) {
    if (!is_binary_list(bytes) || bytes.size() < kMagic.size() + kTrailerSize) return std::nullopt;
    BinaryList list(bytes);
    const std::size_t trailer = bytes.size() - kTrailerSize;
    list.m_offsetWidth = static_cast<unsigned char>(bytes[trailer + 6]);
    list.m_referenceWidth = static_cast<unsigned char>(bytes[trailer + 7]);
    list.objects = read_number(bytes, trailer + 8, 8);
    list.top = read_number(bytes, trailer + 16, 8);
    const std::uint64_t table = read_number(bytes, trailer + 24, 8);
    if (list.m_offsetWidth < 1 || list.m_offsetWidth > 8 || list.m_referenceWidth < 1 ||
        list.m_referenceWidth > 8)
      return std::nullopt;
    if (table < kMagic.size() || table > trailer || list.objects > (trailer - table) / list.m_offsetWidth ||
        list.top >= list.objects)
      return std::nullopt;
    list.m_table = static_cast<std::size_t>(table);
    return list;
  }

  std::optional<ObjectShape> shape(std::uint64_t index) const {
    const std::uint64_t at =
        read_number(m_bytes, m_table + static_cast<std::size_t>(index) * m_offsetWidth, m_offsetWidth);
    // Objects stand between the header and the offset table.
    if (at < kMagic.size() || at >= m_table) return std::nullopt;
    std::size_t position = static_cast<std::size_t>(at);
    const auto marker = static_cast<unsigned char>(m_bytes[position++]);
    const unsigned kind = marker >> 4;
    const bool counted =
        kind == 0x4 || kind == 0x5 || kind == 0x6 || kind == 0xa || kind == 0xc || kind == 0xd;
    if (!counted) return ObjectShape{};
    std::uint64_t count = marker & 0x0f;
    if (count == 0x0f) {
      // A count of 15 or more follows as an integer object of 1, 2, 4 or 8 bytes.
      if (position >= m_table) return std::nullopt;
      const auto countMarker = static_cast<unsigned char>(m_bytes[position++]);
      const std::size_t width = std::size_t(1) << (countMarker & 0x0f);
      if ((countMarker >> 4) != 0x1 || (countMarker & 0x0f) > 3 || width > m_table - position)
        return std::nullopt;
      count = read_number(m_bytes, position, width);
      position += width;
    }
    const std::size_t room = m_table - position;
    ObjectShape shape;
    shape.referencesAt = position;
    if (kind == 0xa || kind == 0xc || kind == 0xd) {
      const std::uint64_t perEntry = (kind == 0xd ? 2 : 1) * std::uint64_t(m_referenceWidth);
      if (count > room / perEntry) return std::nullopt;
      shape.references = kind == 0xd ? count * 2 : count;
      return shape;
    }
    const std::uint64_t unitWidth = kind == 0x6 ? 2 : 1;  // UTF-16 text counts its units
    if (count > room / unitWidth) return std::nullopt;
    shape.own += count * unitWidth;
    return shape;
  }

  // The object that reference `i` of an object points to.
  std::optional<std::uint64_t> reference(const ObjectShape& shape, std::uint64_t i) const {
    const std::uint64_t target = read_number(
        m_bytes, shape.referencesAt + static_cast<std::size_t>(i) * m_referenceWidth, m_referenceWidth);
    if (target >= objects) return std::nullopt;
    return target;
  }

  std::uint64_t objects = 0;
  std::uint64_t top = 0;

 private:
  explicit BinaryList(std::string_view bytes) : m_bytes(bytes) {}

  std::string_view m_bytes;
  std::size_t m_table = 0;
  std::size_t m_offsetWidth = 0;
  std::size_t m_referenceWidth = 0;
};

}  // namespace

bool is_binary_list(std::string_view bytes) { return bytes.starts_with(kMagic); }

std::optional<std::uint64_t> binary_list_expansion(std::string_view bytes, std::uint64_t bound) {
  const auto list = BinaryList::open(bytes);
  if (!list) return std::nullopt;
  const std::uint64_t past = bound == std::numeric_limits<std::uint64_t>::max() ? bound : bound + 1;

  // A walk from the top object with a path of its own instead of recursion: each object is
  // counted once and its expansion kept for every further reference to it.
  enum class Seen : unsigned char { Not, OnPath, Counted };
  std::vector<Seen> seen(static_cast<std::size_t>(list->objects), Seen::Not);
  std::vector<std::uint64_t> expansion(static_cast<std::size_t>(list->objects), 0);
  struct Step {
    std::uint64_t index;
    ObjectShape shape;
    std::uint64_t next = 0;
    std::uint64_t total = 0;
  };
  std::vector<Step> path;
  const auto enter = [&](std::uint64_t index) {
    const auto shape = list->shape(index);
    if (!shape) return false;
    seen[static_cast<std::size_t>(index)] = Seen::OnPath;
    path.push_back({index, *shape, 0, std::min(shape->own, past)});
    return true;
  };
  if (!enter(list->top)) return std::nullopt;
  while (!path.empty()) {
    if (path.back().total >= past) return past;
    if (path.back().next < path.back().shape.references) {
      Step& step = path.back();
      const auto child = list->reference(step.shape, step.next++);
      if (!child) return std::nullopt;
      switch (seen[static_cast<std::size_t>(*child)]) {
        case Seen::OnPath:
          return std::nullopt;
        case Seen::Counted:
          step.total = add_up_to(step.total, expansion[static_cast<std::size_t>(*child)], past);
          break;
        case Seen::Not:
          if (!enter(*child)) return std::nullopt;
          break;
      }
      continue;
    }
    const Step done = path.back();
    path.pop_back();
    seen[static_cast<std::size_t>(done.index)] = Seen::Counted;
    expansion[static_cast<std::size_t>(done.index)] = done.total;
    if (!path.empty()) path.back().total = add_up_to(path.back().total, done.total, past);
  }
  return expansion[static_cast<std::size_t>(list->top)];
}

}  // namespace kestrune
