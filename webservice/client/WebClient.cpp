/*
 * Provides the common ground of the web clients: a base that keeps credentials, host and
 * connection state while subclasses do the transfers, and helpers that build form bodies and web
 * requests. At start-up a kernel hook runs registerWebClientClasses, which registers the class
 * descriptions, adds the scheme's own hooks and gives the network library a function that makes
 * its messages as Message objects.
 */
#include "webservice/client/WebClient.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/url/UrlEncoding.h"
#include "platform/net/NetMessages.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "webservice/client/Requests.h"
#include "webservice/client/ResultLists.h"
#include "webservice/client/ServiceClient.h"
#include "webservice/client/ServiceScheme.h"

#include <cstring>
#include <mutex>

namespace tz {

DEFINE_CLASS_ABSTRACT(WebClientProtocol, Object, "WebClientProtocol");
DEFINE_CLASS(WebClient, Object, "WebClient");
DEFINE_CLASS(SimpleFileClient, WebClient, "SimpleFileClient");

// The copy shares the credentials object with the original and also takes over its connection
// state and last status.
WebClient::WebClient(const WebClient& other)
    : Implements(other), credentials(other.credentials), host(other.host), connected(other.connected),
      lastStatus(other.lastStatus) {}

// Nothing is contacted here: the host is only remembered, with null taken as empty, so this cannot
// report an unreachable host.
tresult WebClient::connect(const char* newHost) {
    host = String::fromUTF8(newHost ? newHost : "");
    connected = 1;
    lastStatus = 0;
    return kResultOk;
}

// The last status is left alone, so it can still be read after disconnecting.
tresult WebClient::disconnect() {
    connected = 0;
    host = String();
    return kResultOk;
}

tresult SimpleFileClient::getFileInfo(const char*, WebFileInfo* info) {
    if (info) *info = WebFileInfo();
    return kResultOk;
}

ObjectRef<IStream> createFormBody(const IStringDictionary& fields) {
    const String text = UrlEncoding(UrlEncoding::kFormMode).encodeParameters(fields);
    const std::string ascii = text.toUTF8(); // only ASCII is left after the encoding
    auto stream = makeRef<MemoryStream>();
    const auto length = static_cast<std::int32_t>(ascii.size());
    // Room for the closing zero, which is written with the text and then cut from the stream's
    // size: "a=1" writes 4 bytes and leaves a size of 3.
    stream->allocate(length + 1);
    stream->write(ascii.c_str(), length + 1);
    stream->setSize(length);
    // Writing has moved the position to the end, and a reader would find nothing without going
    // back.
    stream->seek(0, IStream::kSeekSet);
    return ObjectRef<IStream>(stream.get());
}

ObjectRef<IWebRequest> createWebRequest() {
    IWebRequest* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(kWebRequestClassID, IWebRequest::iid,
                                              reinterpret_cast<void**>(&made)) != kResultOk)
        return {};
    // Takes over the reference that createInstance handed out, without adding another.
    return adoptRef(made);
}

namespace {

IMessage* makeNetMessage(const char* id, const VariantData* arguments, std::int32_t count) {
    Variant values[2];
    // A message carries two arguments at most, and further ones are dropped. Every kind but
    // floating point is read from the integer field.
    for (std::int32_t i = 0; i < count && i < 2; ++i) {
        if (arguments[i].kind() == VariantData::kFloat)
            values[i].setDouble(arguments[i].floatValue);
        else
            values[i].setInt64(arguments[i].intValue);
    }
    if (count >= 2) return new Message(MutableCString(id), values[0], values[1]);
    if (count == 1) return new Message(MutableCString(id), values[0]);
    return new Message(MutableCString(id));
}

} // namespace

bool registerWebClientClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    // A second run would do more than register classes again: registerServiceSchemeClasses would
    // add its same static hook objects to the kernel once more.
    std::call_once(once, [] {
        for (ClassDescription* record :
             {&WebClientProtocol::typeInfo, &WebClient::typeInfo, &SimpleFileClient::typeInfo})
            ClassDescription::Initializer(*record).classNamespace("WebService").registerClass();
        registerResultClasses();
        registerRequestClasses();
        registerServiceClasses();
        registerServiceSchemeClasses();
        ZorvRegisterNetClasses();
        ZorvSetNetMessageMaker(&makeNetMessage);
    });
    return true;
}

// Requests, results and services are made by name in every program that links the web client.
KERNEL_INIT_HOOK(registerWebClientClasses, "WebClientClasses", 100);

} // namespace tz
