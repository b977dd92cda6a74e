// The reader of the report server's replies over any bytes: it ends, keeps its position inside
// the text, builds a tree no deeper than its limit whose parent links hold, and every lookup on
// that tree answers. Entity decoding alone never grows the text.
#include "FuzzSupport.h"

#include "xml/XML.h"
#include "xml/XMLEntities.h"

#include <string>

using namespace qmo;

namespace {

void Walk(const TXMLTag& tag, int depth) {
    FUZZ_CHECK(depth <= TXML::MaxDepth + 1);
    for (int i = 0; i < tag.AttribCount(); ++i) {
        const TXMLAttrib& attrib = tag.Attrib(i);
        FUZZ_CHECK(tag.AttribIDByName(attrib.Name) >= 0 && tag.AttribIDByName(attrib.Name) <= i);
        (void)tag.AttribValue(attrib.Name);
    }
    FUZZ_CHECK(tag.Tag(-1) == nullptr && tag.Tag(tag.TagCount()) == nullptr);
    for (int i = 0; i < tag.TagCount(); ++i) {
        const TXMLTag* child = tag.Tag(i);
        FUZZ_CHECK(child != nullptr && child->Parent() == &tag);
        FUZZ_CHECK(tag.TagByName(child->Name()) != nullptr);
        Walk(*child, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(DecodeEntities(text).size() <= text.size());
    for (bool caseSensitive : {false, true}) {
        TXML xml(caseSensitive);
        xml.LoadFromString(text);
        FUZZ_CHECK(xml.Position() >= 1 && static_cast<size_t>(xml.Position()) <= text.size() + 1);
        FUZZ_CHECK(xml.Root().Parent() == nullptr);
        Walk(xml.Root(), 0);
        // Reading the same text again gives the same outcome.
        const size_t errors = xml.Errors().size();
        const int children = xml.Root().TagCount();
        xml.Parse();
        FUZZ_CHECK(xml.Errors().size() == errors && xml.Root().TagCount() == children);
    }
    return 0;
}
