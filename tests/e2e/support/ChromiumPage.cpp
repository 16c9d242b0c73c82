/*
 * Opens a page in Chromium, focuses an element by its DOM id and reads the inputs, using libatspi
 * calls directly. open() stores the title part that the other calls need to find the document
 * again, so it comes first. The work on accessible objects runs in lambdas on the AT-SPI loop, and
 * only strings, numbers and maps leave them. Ref releases the accessible objects; interfaces,
 * rules, arrays and tables are released by hand on each path that obtained them.
 */
#include "ChromiumPage.h"

#include "AtspiLoop.h"
#include "AtspiReads.h"
#include "E2eSession.h"

#include <atspi/atspi.h>

#include <thread>

namespace karvo::e2e {

using namespace linux_desktop;

namespace {

constexpr std::chrono::milliseconds readTimeout{10000};

// Owns one reference to an accessible object and gives it back on destruction. It can be moved but
// not copied, so an adopted reference is released exactly once, even when a vector of them grows.
struct Ref {
    AtspiAccessible* object = nullptr;
    Ref() = default;
    explicit Ref(AtspiAccessible* adopted) : object(adopted) {}
    Ref(const Ref&) = delete;
    // The source is emptied, or both destructors would release the same reference.
    Ref(Ref&& other) noexcept : object(other.object) { other.object = nullptr; }
    // After the swap the other Ref holds the old object and releases it when it is destroyed
    // itself.
    Ref& operator=(Ref&& other) noexcept {
        std::swap(object, other.object);
        return *this;
    }
    ~Ref() {
        if (object)
            g_object_unref(object);
    }
    explicit operator bool() const { return object != nullptr; }
};

// Matches below root by role (any of them) and, when given, one attribute "key:value".
std::vector<Ref> matches(AtspiAccessible* root, std::vector<AtspiRole> roles, const char* key = nullptr,
                         const char* value = nullptr) {
    std::vector<Ref> found;
    // This getter hands over a reference, released at the end. The early return below comes before
    // anything else has been allocated, so it has nothing to clean up.
    AtspiCollection* collection = atspi_accessible_get_collection_iface(root);
    if (!collection)
        return found;
    GArray* roleArray = nullptr;
    if (!roles.empty()) {
        // The elements are gint, and g_array_append_val takes the address of its argument, which
        // is why each role is first put into a gint variable.
        roleArray = g_array_new(FALSE, FALSE, sizeof(gint));
        for (AtspiRole role : roles) {
            gint r = role;
            g_array_append_val(roleArray, r);
        }
    }
    GHashTable* attributes = nullptr;
    if (key) {
        // With g_free set for both keys and values, the table must be given heap copies;
        // unreferencing it at the end then frees them too.
        attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        g_hash_table_insert(attributes, g_strdup(key), g_strdup(value));
    }
    // All-of matching by attributes is broken in the browser's bridge; any-of with one works.
    AtspiMatchRule* rule = atspi_match_rule_new(
        nullptr, ATSPI_Collection_MATCH_ALL, attributes, ATSPI_Collection_MATCH_ANY, roleArray,
        ATSPI_Collection_MATCH_ANY, nullptr, ATSPI_Collection_MATCH_ALL, FALSE);
    // A failed query is treated as one without matches: the error is only freed, and the list
    // stays empty when there is no result.
    GError* error = nullptr;
    GArray* result = atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 0,
                                                  TRUE, &error);
    if (error)
        g_error_free(error);
    if (result) {
        // Each reference passes from the array to a Ref. Freeing the array afterwards releases its
        // storage and leaves the objects to their new owners.
        for (guint i = 0; i < result->len; ++i)
            found.emplace_back(g_array_index(result, AtspiAccessible*, i));
        g_array_free(result, TRUE);
    }
    g_object_unref(rule);
    if (attributes)
        g_hash_table_unref(attributes);
    if (roleArray)
        g_array_unref(roleArray);
    g_object_unref(collection);
    return found;
}

// Looks through the applications on the desktop for the first one named exactly "Chromium"; an
// empty Ref means that none is there.
Ref chromium() {
    Ref desktop(atspi_get_desktop(0));
    if (!desktop)
        return {};
    // Without this, the child list could be one cached before the browser had started.
    atspi_accessible_clear_cache(desktop.object);
    const gint count = atspi_accessible_get_child_count(desktop.object, nullptr);
    for (gint i = 0; i < count; ++i) {
        Ref app(atspi_accessible_get_child_at_index(desktop.object, i, nullptr));
        // An application may leave between the count and this fetch, so the child can be null.
        if (app && nameOf(app.object) == "Chromium")
            return app;
    }
    return {};
}

// The showing document whose title holds titlePart.
Ref document(const std::string& titlePart) {
    Ref app = chromium();
    if (!app)
        return {};
    // Chromium builds its page tree on the first uncached read of its windows' attributes.
    atspi_accessible_clear_cache(app.object);
    const gint windows = atspi_accessible_get_child_count(app.object, nullptr);
    for (gint i = 0; i < windows; ++i) {
        Ref window(atspi_accessible_get_child_at_index(app.object, i, nullptr));
        // The value is not needed: asking for it is what has the effect, so this loop must run
        // before documents are searched for.
        if (window)
            attributeOf(window.object, "id");
    }
    for (Ref& doc : matches(app.object, {ATSPI_ROLE_DOCUMENT_WEB})) {
        auto name = nameOf(doc.object);
        auto states = statesOf(doc.object);
        // The title part may stand anywhere in the name. Requiring the showing state as well rules
        // out a page with the same title in a background tab.
        if (name && name->find(titlePart) != std::string::npos && states &&
            hasState(*states, ATSPI_STATE_SHOWING))
            return std::move(doc);
    }
    return {};
}

// An object without the text interface and one whose text can't be fetched both give an empty
// string.
std::string textOf(AtspiAccessible* object) {
    AtspiText* text = atspi_accessible_get_text_iface(object);
    if (!text)
        return {};
    const gint length = atspi_text_get_character_count(text, nullptr);
    gchar* content = atspi_text_get_text(text, 0, length, nullptr);
    // A std::string must not be built from a null pointer, hence the check; g_free accepts null.
    std::string result = content ? content : "";
    g_free(content);
    g_object_unref(text);
    return result;
}

} // namespace

bool ChromiumPage::open(const QString& url, const std::string& titlePart, int minInputs) {
    titlePart_ = titlePart;
    if (!E2eSession::openInChromium(url))
        return false;
    return E2eSession::waitUntil(
        [&] {
            // With minInputs 9, a page that has only 4 inputs so far keeps the wait going, and so
            // does the -1 of a document not found yet.
            auto count = E2eSession::onAtspi<int>(
                *loop_,
                [titlePart] {
                    Ref doc = document(titlePart);
                    return doc ? static_cast<int>(matches(doc.object, {ATSPI_ROLE_ENTRY}).size()) : -1;
                },
                readTimeout);
            return count && *count >= minInputs;
        },
        std::chrono::seconds(20));
}

bool ChromiumPage::focus(const std::string& id) {
    const std::string titlePart = titlePart_;
    auto grabbed = E2eSession::onAtspi<bool>(
        *loop_,
        [titlePart, id] {
            Ref doc = document(titlePart);
            if (!doc)
                return false;
            // The empty role list lets an element of any role match, so the id alone selects it;
            // the first match is used.
            auto found = matches(doc.object, {}, "id", id.c_str());
            if (found.empty())
                return false;
            AtspiComponent* component = atspi_accessible_get_component_iface(found.front().object);
            if (!component)
                return false;
            const bool ok = atspi_component_grab_focus(component, nullptr);
            g_object_unref(component);
            return ok;
        },
        readTimeout);
    // A refused grab ends the call at once. Only a request that was taken is worth waiting for,
    // since the focus itself may arrive later.
    if (!grabbed.value_or(false))
        return false;
    return E2eSession::waitUntil([&] { return focusedId() == id; }, std::chrono::seconds(5));
}

std::map<std::string, std::string> ChromiumPage::inputValues() {
    const std::string titlePart = titlePart_;
    auto values = E2eSession::onAtspi<std::map<std::string, std::string>>(
        *loop_,
        [titlePart] {
            std::map<std::string, std::string> values;
            Ref doc = document(titlePart);
            if (!doc)
                return values;
            for (Ref& input : matches(doc.object, {ATSPI_ROLE_ENTRY}))
                values[attributeOf(input.object, "id").value_or("")] = textOf(input.object);
            // Returned by value, so no accessible object has to outlive the lambda.
            return values;
        },
        readTimeout);
    return values.value_or(std::map<std::string, std::string>{});
}

std::string ChromiumPage::focusedId() {
    const std::string titlePart = titlePart_;
    auto id = E2eSession::onAtspi<std::string>(
        *loop_,
        [titlePart] {
            Ref doc = document(titlePart);
            if (!doc)
                return std::string();
            // Created before the collection is asked for, so it is released outside the branch
            // below, whether or not there is a collection.
            AtspiStateSet* states = atspi_state_set_new(nullptr);
            atspi_state_set_add(states, ATSPI_STATE_FOCUSED);
            AtspiCollection* collection = atspi_accessible_get_collection_iface(doc.object);
            std::string id;
            if (collection) {
                // Only the state set narrows this rule; attributes, roles and interfaces are
                // passed as null.
                AtspiMatchRule* rule = atspi_match_rule_new(
                    states, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
                    ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE);
                // The limit of 1 ends the search at the first focused element in document order.
                GArray* result = atspi_collection_get_matches(
                    collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, nullptr);
                if (result) {
                    for (guint i = 0; i < result->len; ++i) {
                        // Wrapped before the id is looked at, so that each returned reference is
                        // released even if it is not used.
                        Ref match(g_array_index(result, AtspiAccessible*, i));
                        if (id.empty())
                            id = attributeOf(match.object, "id").value_or("");
                    }
                    g_array_free(result, TRUE);
                }
                g_object_unref(rule);
                g_object_unref(collection);
            }
            g_object_unref(states);
            return id;
        },
        readTimeout);
    return id.value_or(std::string());
}

} // namespace karvo::e2e
