/*
 * Implements lookups and tree building for one element: children are owned through unique_ptr,
 * each keeps a raw pointer back to its parent, and every name comparison follows the case rule the
 * element was built with.
 */
#include "xml/XMLTag.h"

#include "xml/XMLCodePage.h"

namespace qmo {

TXMLTag::TXMLTag(std::wstring name, TXMLTag* parent, bool caseSensitive)
    : FName(std::move(name)), FParent(parent), FCaseSensitive(caseSensitive) {}

TXMLTag* TXMLTag::Tag(int index) const noexcept {
    if (index < 0 || static_cast<size_t>(index) >= FChildren.size()) return nullptr;
    return FChildren[static_cast<size_t>(index)].get();
}

bool TXMLTag::SameName(std::wstring_view a, std::wstring_view b) const {
    if (FCaseSensitive) return a == b;
    // Names of different length are rejected before either is upper-cased, which saves two
    // conversions per mismatch.
    return a.size() == b.size() && XMLUpperCase(a) == XMLUpperCase(b);
}

TXMLTag* TXMLTag::TagByName(std::wstring_view name) const {
    for (const auto& child : FChildren)
        if (SameName(child->FName, name)) return child.get();
    return nullptr;
}

int TXMLTag::AttribIDByName(std::wstring_view name) const {
    for (size_t i = 0; i < FAttribs.size(); ++i)
        if (SameName(FAttribs[i].Name, name)) return static_cast<int>(i);
    return -1;
}

std::string TXMLTag::AttribValue(std::wstring_view name) const {
    const int id = AttribIDByName(name);
    return id < 0 ? std::string() : FAttribs[static_cast<size_t>(id)].Value;
}

TXMLTag& TXMLTag::AddTag(std::wstring name) {
    // Children take this element's case rule, so lookups at every level compare names alike.
    FChildren.push_back(std::make_unique<TXMLTag>(std::move(name), this, FCaseSensitive));
    return *FChildren.back();
}

} // namespace qmo
