// Members of a dbisession handle: reading and writing session properties.
#include <cstring>
#include <exception>
#include <string>

#include <Poco/Data/DataException.h>
#include <Poco/Data/Session.h>
#include <Poco/Exception.h>

#include "connector/connection/last_row_id.h"
#include "plugin/text.h"
#include "session/registry.h"
#include "session/session_error.h"
#include "session/session_handle.h"
#include "session/session_use.h"

namespace dbi {
namespace {

using Poco::Data::Session;

void set_text(ZContext* ctx, TObject* value, const std::string& text) {
    Zorn_SetStringEx(ctx, value, text.data(), static_cast<int32_t>(text.size()));
}

using Reader = void (*)(ZContext*, const SessionUse&, TObject*);

struct ReadableProperty {
    const char* name;
    Reader read;
};

// Looked up by exact, case-sensitive name through find_property, where the first matching entry
// wins; a name not listed here reads the registry name instead.
const ReadableProperty kReadable[] = {
    {"maxfieldsize",
     [](ZContext* ctx, const SessionUse& s, TObject* v) {
         // AnyCast throws Poco::BadCastException when the property holds another type;
         // session_property catches it as a Poco::Exception and leaves its message in the value.
         auto size = Poco::AnyCast<uint64_t>(s.data().getProperty("maxFieldSize"));
         Zorn_SetInt64(ctx, v, static_cast<int64_t>(size));
     }},
    {"connector", [](ZContext* ctx, const SessionUse& s, TObject* v) { set_text(ctx, v, s.data().connector()); }},
    {"dialect", [](ZContext* ctx, const SessionUse& s, TObject* v) { set_text(ctx, v, s.session()->dialect); }},
    {"logintimeout",
     [](ZContext* ctx, const SessionUse& s, TObject* v) {
         Zorn_SetInt64(ctx, v, static_cast<int64_t>(s.data().getLoginTimeout()));
     }},
    {"connectiontimeout",
     [](ZContext* ctx, const SessionUse& s, TObject* v) {
         Zorn_SetInt64(ctx, v, static_cast<int64_t>(s.data().getConnectionTimeout()));
     }},
    {"querytimeout",
     [](ZContext* ctx, const SessionUse& s, TObject* v) {
         // queryTimeout must hold exactly int32_t, the type the querytimeout writer stores.
         Zorn_SetInt(ctx, v, Poco::AnyCast<int32_t>(s.data().getProperty("queryTimeout")));
     }},
    {"dbencoding",
     [](ZContext* ctx, const SessionUse& s, TObject* v) {
         set_text(ctx, v, Poco::AnyCast<std::string>(s.data().getProperty("dbEncoding")));
     }},
    {"autocommit",
     [](ZContext* ctx, const SessionUse& s, TObject* v) {
         Zorn_SetInt(ctx, v, s.data().getFeature("autoCommit") ? 1 : 0);
     }},
    {"autoextract",
     [](ZContext* ctx, const SessionUse& s, TObject* v) {
         Zorn_SetInt(ctx, v, s.data().getFeature("autoExtract") ? 1 : 0);
     }},
    {"lastrowid",
     [](ZContext* ctx, const SessionUse& s, TObject* v) { Zorn_SetInt64(ctx, v, LastRowId(s.data(), s.connector())); }},
};

enum class ValueKind { Number, String };
using Writer = void (*)(Session&, const TObject*);

struct WritableProperty {
    const char* name;
    ValueKind kind;
    Writer write;
};

// Each writer gets a value already checked against its kind in write_property; Number entries read
// it with Zorn_AsInt64, Zorn_AsInt or Zorn_AsBool, and the String entry through host_text.
const WritableProperty kWritable[] = {
    {"maxfieldsize", ValueKind::Number,
     [](Session& s, const TObject* v) {
         // A negative number wraps to a huge uint64_t, e.g. -1 becomes 18446744073709551615.
         s.setProperty("maxFieldSize", static_cast<uint64_t>(Zorn_AsInt64(v)));
     }},
    {"logintimeout", ValueKind::Number,
     [](Session& s, const TObject* v) { s.setLoginTimeout(static_cast<std::size_t>(Zorn_AsInt64(v))); }},
    {"connectiontimeout", ValueKind::Number,
     [](Session& s, const TObject* v) { s.setConnectionTimeout(static_cast<std::size_t>(Zorn_AsInt64(v))); }},
    {"querytimeout", ValueKind::Number,
     [](Session& s, const TObject* v) { s.setProperty("queryTimeout", static_cast<int32_t>(Zorn_AsInt(v))); }},
    {"dbencoding", ValueKind::String, [](Session& s, const TObject* v) { s.setProperty("dbEncoding", host_text(v)); }},
    {"autocommit", ValueKind::Number, [](Session& s, const TObject* v) { s.setFeature("autoCommit", Zorn_AsBool(v) != 0); }},
    {"autoextract", ValueKind::Number,
     [](Session& s, const TObject* v) { s.setFeature("autoExtract", Zorn_AsBool(v) != 0); }},
};

// A linear scan with strcmp, so session_property replaces a null name with "" before any lookup.
template <class Property, std::size_t N>
const Property* find_property(const Property (&table)[N], const char* name) {
    for (const Property& p : table)
        if (std::strcmp(p.name, name) == 0) return &p;
    return nullptr;
}

// Unknown names succeed without a session and return the registry name, so a closed handle reads
// "DELETED:..."; known names need an open session, else false.
bool read_property(ZContext* ctx, TObject* handle, const TDbiSession& payload, const char* name, TObject* value) {
    const ReadableProperty* property = find_property(kReadable, name);
    if (property == nullptr) {
        Zorn_SetString(ctx, value, session_name(payload).c_str());
        return true;
    }
    SessionPtr session = find_session(handle);
    if (!session || !session->session) return false;
    const SessionUse use(std::move(session));
    property->read(ctx, use, value);
    return true;
}

// Unlike reading, the session is looked up first, so any write on a handle without an open session
// is refused, even to an unknown name that otherwise succeeds with no effect.
bool write_property(TObject* handle, const char* name, const TObject* value) {
    SessionPtr session = find_session(handle);
    if (!session || !session->session) return false;
    const WritableProperty* property = find_property(kWritable, name);
    if (property == nullptr) return true;
    // A Number entry accepts what Zorn_NumberCheck accepts and the String entry what
    // Zorn_StringCheckAll accepts; a mismatch refuses before the session is touched.
    const bool type_ok = property->kind == ValueKind::Number ? Zorn_NumberCheck(value) : Zorn_StringCheckAll(value);
    if (!type_ok) return false;
    const SessionUse use(std::move(session));
    property->write(use.data(), value);
    return true;
}

// The text is the data layer's, which may hold the connection string.
std::string message_of(const TObject* handle, const Poco::Exception& e) {
    // Falls back to displayText when message() is empty, so an exception without a message still
    // yields some text.
    return masked_for_session(find_session(handle), e.message().empty() ? e.displayText() : e.message());
}

// Why a read failed, left in the value for the host to show.
template <class Message>
void leave_message(ZContext* ctx, TObject* value, Message&& message) noexcept {
    // Any failure in building or setting the text is swallowed, as the noexcept caller must not
    // see it.
    try {
        set_text(ctx, value, message());
    } catch (...) {
    }
}

}  // namespace

int session_property(ZContext* ctx, TObject* handle, const char* name, void* /*ignored1*/, void* /*ignored2*/,
                     TObject* value, int set) noexcept {
    // Any nonzero set means writing.
    const bool reading = set == 0;
    try {
        const TDbiSession* payload = session_payload(handle);
        if (payload == nullptr || value == nullptr) return 0;
        // An empty name matches no table entry: a read returns the registry name, and a write
        // succeeds without changing anything.
        if (name == nullptr) name = "";
        return (reading ? read_property(ctx, handle, *payload, name, value) : write_property(handle, name, value)) ? 1 : 0;
    } catch (const Poco::Data::DataException& e) {
        // Refused, with the reason left where a script reading can see it.
        if (reading) leave_message(ctx, value, [&] { return message_of(handle, e); });
        return 0;
    } catch (const Poco::Exception& e) {
        if (reading) leave_message(ctx, value, [&] { return message_of(handle, e); });
        return 0;
    } catch (const std::exception& e) {
        if (reading) leave_message(ctx, value, [&] { return std::string(e.what()); });
        return 0;
    } catch (...) {
        // Unknown exception types are refused without a message, since nothing describes them.
        return 0;
    }
}

}  // namespace dbi
