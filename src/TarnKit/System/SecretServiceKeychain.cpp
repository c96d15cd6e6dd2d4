#include "TarnKit/System/SecretServiceKeychain.h"

#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Platform/GLibError.h"
#include "TarnKit/Text/UnicodeText.h"

#include <cerrno>
#include <libsecret/secret.h>
#include <optional>

namespace tarn {
namespace {

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
    // The value's memory is wiped when its last reference goes.
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;
using ItemList = std::unique_ptr<GList, ItemListFree>;
using Value = std::unique_ptr<SecretValue, SecretValueUnref>;

const SecretSchema* genericPasswordSchema() {
    static const SecretSchema schema = [] {
        SecretSchema value{};
        value.name = "com.corvane.GenericPassword";
        // Stores still record the schema's name, but searches do not ask for
        // it: a keyring that is locked since it was loaded from disk (the
        // login keyring before anyone unlocked it) matches only the item's own
        // attributes, and would answer that there is no such item - a secret
        // then read as empty and sent as such, with no unlock ever asked.
        value.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        value.attributes[0] = SecretSchemaAttribute{"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        value.attributes[1] = SecretSchemaAttribute{"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return value;
    }();
    return &schema;
}

// Null when the names cannot be attributes (the caller has checked them).
Attributes attributesFor(std::string_view service, std::string_view account) {
    const std::string serviceText(service);
    const std::string accountText(account);
    return Attributes(secret_attributes_build(genericPasswordSchema(), "service",
                                              serviceText.c_str(), "account", accountText.c_str(),
                                              static_cast<char*>(nullptr)));
}

// A GCancellable that is cancelled once `stop` is requested, for the time of
// one call.
class CallCancellable {
public:
    explicit CallCancellable(const std::stop_token& stop)
        : m_cancellable(g_cancellable_new()), m_onStop(std::in_place, stop, Cancel{m_cancellable}) {
    }
    CallCancellable(const CallCancellable&) = delete;
    CallCancellable& operator=(const CallCancellable&) = delete;
    ~CallCancellable() {
        // The callback is gone before the object it cancels.
        m_onStop.reset();
        g_object_unref(m_cancellable);
    }

    GCancellable* get() const { return m_cancellable; }

private:
    struct Cancel {
        GCancellable* cancellable;
        void operator()() const { g_cancellable_cancel(cancellable); }
    };

    GCancellable* m_cancellable;
    std::optional<std::stop_callback<Cancel>> m_onStop;
};

} // namespace

struct SecretServiceKeychain::Connection {
    explicit Connection(SecretService* owned) : service(owned) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { g_object_unref(service); }

    SecretService* service;
};

std::unique_ptr<SecretServiceKeychain> SecretServiceKeychain::connect(std::string& reason,
                                                                      std::stop_token stop) {
    GErrorSlot error;
    const CallCancellable cancellable(stop);
    // Opening a session makes the service answer a call, so a bus without a
    // Secret Service on it fails here rather than at the first secret.
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable.get(), error.out());
    if (service == nullptr) {
        reason = error.message();
        return nullptr;
    }
    return std::unique_ptr<SecretServiceKeychain>(
        new SecretServiceKeychain(std::make_unique<Connection>(service)));
}

SecretServiceKeychain::SecretServiceKeychain(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection)) {}

SecretServiceKeychain::~SecretServiceKeychain() = default;

void SecretServiceKeychain::cancellableSave(std::string_view secret, std::string_view service,
                                            std::string_view account, std::stop_token stop) {
    detail::checkKeychainSave(secret, service, account);
    const Attributes attributes = attributesFor(service, account);
    if (!attributes)
        throw PlatformError(kPOSIXErrorDomain, EINVAL,
                            "The keychain cannot address an item by these names");
    const Value value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    const std::string label = std::string(service) + " (" + std::string(account) + ")";

    // The service replaces an item with the same attributes in place, so a
    // refused store leaves the earlier secret where it was.
    GErrorSlot error;
    const CallCancellable cancellable(stop);
    if (!secret_service_store_sync(m_connection->service, genericPasswordSchema(), attributes.get(),
                                   SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
                                   cancellable.get(), error.out())) {
        const GError* reported = error.get();
        throw PlatformError(reported != nullptr ? g_quark_to_string(reported->domain)
                                                : "SecretServiceErrorDomain",
                            reported != nullptr ? reported->code : 0,
                            "The keychain did not store the secret: " + error.message());
    }
}

std::optional<std::string> SecretServiceKeychain::cancellableLoad(std::string_view service,
                                                                  std::string_view account,
                                                                  std::stop_token stop) {
    if (!detail::isValidKeychainAddress(service, account))
        return std::nullopt;
    const Attributes attributes = attributesFor(service, account);
    if (!attributes)
        return std::nullopt;
    GErrorSlot error;
    const CallCancellable cancellable(stop);
    const Value value(secret_service_lookup_sync(m_connection->service, genericPasswordSchema(),
                                                 attributes.get(), cancellable.get(), error.out()));
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    const std::string_view bytes(data, length);
    if (!text::isValidUTF8(bytes))
        return std::nullopt;
    return std::string(bytes);
}

KeychainLookup SecretServiceKeychain::cancellableLookup(std::string_view service,
                                                        std::string_view account,
                                                        std::stop_token stop) {
    using Outcome = KeychainLookup::Outcome;
    if (!detail::isValidKeychainAddress(service, account))
        return {.outcome = Outcome::missing};
    const Attributes attributes = attributesFor(service, account);
    if (!attributes)
        return {.outcome = Outcome::missing};
    const CallCancellable cancellable(stop);
    // Only a locked item with no unlocked one beside it prompts: then the
    // wait is for the person, which the caller may tell the user.
    bool prompts = false;
    {
        // Without unlocking: locked and unlocked items both answer, an
        // unlocked one first.
        GErrorSlot probeError;
        const ItemList found(secret_service_search_sync(
            m_connection->service, genericPasswordSchema(), attributes.get(), SECRET_SEARCH_NONE,
            cancellable.get(), probeError.out()));
        prompts = found && secret_item_get_locked(static_cast<SecretItem*>(found.get()->data));
    }
    struct Waiting {
        std::atomic<int>* count;
        explicit Waiting(std::atomic<int>* counted) : count(counted) {
            if (count != nullptr)
                ++*count;
        }
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;
        ~Waiting() {
            if (count != nullptr)
                --*count;
        }
    } const waiting(prompts ? &m_unlocking : nullptr);
    GErrorSlot error;
    // A locked item makes the service ask the user to unlock its collection;
    // the call waits for that answer, or for the stop.
    const ItemList items(secret_service_search_sync(
        m_connection->service, genericPasswordSchema(), attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        cancellable.get(), error.out()));
    if (error.get() != nullptr || stop.stop_requested())
        return {.outcome = Outcome::unavailable};
    if (!items)
        return {.outcome = Outcome::missing};
    auto* item = static_cast<SecretItem*>(items.get()->data);
    if (secret_item_get_locked(item))
        return {.outcome = Outcome::locked};
    const Value value(secret_item_get_secret(item));
    if (!value)
        return {.outcome = Outcome::locked};
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    const std::string_view bytes(data, length);
    if (!text::isValidUTF8(bytes))
        return {.outcome = Outcome::missing};
    return {.outcome = Outcome::found, .secret = std::string(bytes)};
}

void SecretServiceKeychain::cancellableDelete(std::string_view service, std::string_view account,
                                              std::stop_token stop) {
    if (!detail::isValidKeychainAddress(service, account))
        return;
    const Attributes attributes = attributesFor(service, account);
    if (!attributes)
        return;
    GErrorSlot error;
    const CallCancellable cancellable(stop);
    secret_service_clear_sync(m_connection->service, genericPasswordSchema(), attributes.get(),
                              cancellable.get(), error.out());
}

} // namespace tarn
