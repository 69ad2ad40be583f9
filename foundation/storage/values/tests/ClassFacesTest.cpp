// Which faces framework classes answer, in which order, and with which pointer: classes from several
// folders, so a change to how a class lists its faces shows here.
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "foundation/storage/files/XmlTree.h"
#include "foundation/storage/url/FileTypeFilter.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/values/ConverterRegistry.h"
#include "foundation/storage/values/Formatters.h"
#include "foundation/storage/values/ParameterFormat.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace tz {
namespace {

using test::countOf;

/** An identifier asked for and the face expected for it (null: refused). The object face is handed out
    without a reference; every other face with one. */
struct Answer {
    const char* face;
    UID iid;
    void* expected;
    bool counted = true;
};

struct ClassCase {
    const char* what;
    /** A new object (the caller's first reference, as its identity) and its answers in the order asked. */
    IUnknown* (*make)(std::vector<Answer>& answers);
};

std::ostream& operator<<(std::ostream& out, const ClassCase& c) { return out << c.what; }

/** What every Object answers, after its own faces. */
void addObjectFaces(std::vector<Answer>& answers, Object& object) {
    answers.push_back({"object", IObject::iid, static_cast<IObject*>(&object), false});
    answers.push_back({"subject", ISubject::iid, static_cast<ISubject*>(&object)});
    answers.push_back({"observer", IObserver::iid, static_cast<IObserver*>(&object)});
    answers.push_back({"scripting", IScriptable::iid, static_cast<IScriptable*>(&object)});
    answers.push_back({"identity", IUnknown::iid, object.asUnknown()});
}

const IntFormat kIntFormat("int");

const ClassCase kClassCases[] = {
    // Both registry identifiers, the converter face it extends, provider, contributor.
    {"ConverterRegistry",
     [](std::vector<Answer>& answers) -> IUnknown* {
         auto* o = new ConverterRegistry;
         answers = {
             {"registry", IConverterRegistry::iid, static_cast<IConverterRegistry*>(o)},
             {"registry by its second identifier", IConverterRegistry::iid2,
              static_cast<IConverterRegistry*>(o)},
             {"converter: the registry face", IConverter::iid, static_cast<IConverterRegistry*>(o)},
             {"object provider", IObjectProvider::iid, static_cast<IObjectProvider*>(o)},
             {"contributor", IContributor::iid, static_cast<IContributor*>(o)},
             {"no memory stream", IMemoryStream::iid, nullptr, false},
         };
         addObjectFaces(answers, *o);
         return o->asUnknown();
     }},
    // Its face, then the node face of ObjectNode, then Object's.
    {"XmlNode",
     [](std::vector<Answer>& answers) -> IUnknown* {
         auto* o = new XmlNode(String("n"));
         answers = {
             {"xml node", IXmlNode::iid, static_cast<IXmlNode*>(o)},
             {"object node", IObjectNode::iid, static_cast<IObjectNode*>(o)},
             {"no container", IContainer::iid, nullptr, false},
         };
         addObjectFaces(answers, *o);
         return o->asUnknown();
     }},
    // Its face, then the container face of ObjectArray, then Object's.
    {"AttributeQueue",
     [](std::vector<Answer>& answers) -> IUnknown* {
         auto* o = new AttributeQueue;
         answers = {
             {"queue", IAttributeQueue::iid, static_cast<IAttributeQueue*>(o)},
             {"container", IContainer::iid, static_cast<IContainer*>(o)},
             {"no attribute list", IAttributes::iid, nullptr, false},
         };
         addObjectFaces(answers, *o);
         return o->asUnknown();
     }},
    // The memory stream face for both stream identifiers.
    {"MemoryStreamObject",
     [](std::vector<Answer>& answers) -> IUnknown* {
         auto* o = new MemoryStreamObject;
         answers = {
             {"stream: the memory stream face", IStream::iid, static_cast<IMemoryStream*>(o)},
             {"memory stream", IMemoryStream::iid, static_cast<IMemoryStream*>(o)},
         };
         addObjectFaces(answers, *o);
         return o->asUnknown();
     }},
    {"Url",
     [](std::vector<Answer>& answers) -> IUnknown* {
         auto* o = new Url;
         answers = {{"url", IUrl::iid, static_cast<IUrl*>(o)}};
         addObjectFaces(answers, *o);
         return o->asUnknown();
     }},
    // Both faces, itself for IUnknown, no Object faces.
    {"FileTypeFilter",
     [](std::vector<Answer>& answers) -> IUnknown* {
         auto* o = new FileTypeFilter;
         answers = {
             {"type list", IFileTypeList::iid, static_cast<IFileTypeList*>(o)},
             {"url filter", IUrlFilter::iid, static_cast<IUrlFilter*>(o)},
             {"identity", IUnknown::iid, static_cast<IUnknown*>(static_cast<RefCounted*>(o))},
             {"no object face", IObject::iid, nullptr, false},
             {"no subject", ISubject::iid, nullptr, false},
         };
         return static_cast<RefCounted*>(o);
     }},
    // The range face, the formatter face, itself for IUnknown.
    {"CStringFormatAdapter",
     [](std::vector<Answer>& answers) -> IUnknown* {
         auto* o = new CStringFormatAdapter(kIntFormat);
         answers = {
             {"range", IFormatRange::iid, static_cast<IFormatRange*>(o)},
             {"formatter", IFormatter::iid, static_cast<IFormatter*>(o)},
             {"identity", IUnknown::iid, static_cast<IUnknown*>(static_cast<RefCounted*>(o))},
             {"no object face", IObject::iid, nullptr, false},
         };
         return static_cast<RefCounted*>(o);
     }},
};

class ClassFaces : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ClassFaces, AnswerTheirFacesRetained) {
    std::vector<Answer> answers;
    IUnknown* object = GetParam().make(answers);
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.face);
        void* out = object; // not null, so a refusal has to clear it
        EXPECT_EQ(object->queryInterface(answer.iid, &out), answer.expected ? kResultOk : kNoInterface);
        EXPECT_EQ(out, answer.expected);
        EXPECT_EQ(countOf(object), answer.counted ? 2 : 1);
        if (answer.counted) object->release();
    }
    EXPECT_EQ(object->release(), 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, ClassFaces, ::testing::ValuesIn(kClassCases), test::CaseName());

} // namespace
} // namespace tz
