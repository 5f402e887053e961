#pragma once
// Small text utilities on file names. Both the backslash and the slash count
// as separators, whatever the platform.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv {

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Scanning from the end: the text after the last "." that stands after the
// last separator; empty if a separator comes first; the whole name if it
// holds neither a "." nor a separator.
std::string FileExtOf(std::string_view name);

// The text before the last separator; the whole name if there is none.
std::string FileDirOf(std::string_view name);

// Scanning from the end: at the first "." the name is cut after that dot and
// ext (given without a dot) is appended; at the first separator ext is
// appended to the whole name, with no dot added; a name with neither is
// returned unchanged.
std::string WithFileExt(std::string_view name, std::string_view ext);

// The child of a menu item whose component name equals `name`, searching from
// the last child to the first; a null child when there is none or when `menu`
// is null. `childrenOf(*menu)` gives an indexable list of child pointers
// (size() and operator[]), `nameOf(child)` a child's component name.
template <class Menu, class ChildrenOf, class NameOf>
auto MenuChildByName(Menu* menu, std::string_view name, ChildrenOf childrenOf, NameOf nameOf)
    -> std::remove_cvref_t<decltype(childrenOf(*menu)[0])> {
  using Child = std::remove_cvref_t<decltype(childrenOf(*menu)[0])>;
  if (menu == nullptr) return Child{};
  const auto& children = childrenOf(*menu);
  for (auto i = static_cast<std::ptrdiff_t>(children.size()) - 1; i >= 0; --i) {
    const Child& child = children[i];
    if (child && nameOf(child) == name) return child;
  }
  return Child{};
}

}  // namespace qv
