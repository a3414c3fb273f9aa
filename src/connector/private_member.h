// Access to a private member of a third-party class, where POCO 1.11
// offers no call for what the plug-in must reach (each use says why).
//
// An explicit instantiation may name a private member; the friend function
// it defines hands the member pointer out.  Usage, at namespace scope in
// dbi::detail:
//   struct MapTag {};
//   auto member_of(MapTag);
//   template struct ExposeMember<MapTag, &Class::_map>;
// then `member_of(MapTag{})` is &Class::_map.
#pragma once

namespace dbi::detail {

template <class Tag, auto Member>
struct ExposeMember {
    friend auto member_of(Tag) { return Member; }
};

}  // namespace dbi::detail
