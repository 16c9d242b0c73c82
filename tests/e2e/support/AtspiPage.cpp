/*
 * Finds, focuses and reads a page of the test browser through its accessibility tree. find()
 * stores the title part by which the later calls recognise the document, so open() or find() comes
 * first; an empty title part would match any showing document. Each operation hands a lambda to
 * the AT-SPI loop and gets plain values back, while the accessible objects stay inside the lambda.
 * The document is looked up anew for each read, so nothing is held from a page that has since been
 * replaced.
 */
#include "AtspiPage.h"

#include "AtspiLoop.h"
#include "AtspiReads.h"
#include "AtspiTree.h"
#include "BrowserTiming.h"
#include "E2eSession.h"

#include <atspi/atspi.h>

#include <thread>

namespace karvo::e2e {

using namespace linux_desktop;

namespace {

// The limit for one trip to the AT-SPI loop, separate from the longer waits that repeat such
// trips.
constexpr std::chrono::milliseconds readTimeout{10000};

// Matches below root by role (any of them) and, when given, one attribute "key:value".
std::vector<Accessible> matches(AtspiAccessible* root, std::vector<AtspiRole> roles,
                                const char* key = nullptr, const char* value = nullptr) {
    std::vector<Accessible> found;
    // An object without the collection interface gives an empty list, which callers can't tell
    // from a search without matches.
    auto collection = GRef<AtspiCollection>::adopt(atspi_accessible_get_collection_iface(root));
    if (!collection)
        return found;
    // Left null for an empty role list, so that roles do not narrow the search; focus() depends on
    // this to look up by id alone.
    GArrayRef roleArray;
    if (!roles.empty()) {
        roleArray.reset(g_array_new(FALSE, FALSE, sizeof(gint)));
        for (AtspiRole role : roles) {
            gint r = role;
            g_array_append_val(roleArray.get(), r);
        }
    }
    GHashTableRef attributes;
    if (key) {
        // The table frees its keys and values with g_free, so both must be g_strdup copies: a
        // literal or a c_str() pointer must not be freed that way.
        attributes.reset(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
        g_hash_table_insert(attributes.get(), g_strdup(key), g_strdup(value));
    }
    // All-of matching by attributes is broken in the browser's bridge; any-of with one works.
    auto rule = GRef<AtspiMatchRule>::adopt(atspi_match_rule_new(
        nullptr, ATSPI_Collection_MATCH_ALL, attributes.get(), ATSPI_Collection_MATCH_ANY, roleArray.get(),
        ATSPI_Collection_MATCH_ANY, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
    GErrorSlot error;
    // The count of 0 sets no limit on the number of matches.
    GArrayRef result(atspi_collection_get_matches(
        collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 0, TRUE, error.out()));
    if (result) {
        // Each element comes with a reference that belongs to the caller. Adopting it takes that
        // reference over without adding another.
        for (guint i = 0; i < result->len; ++i)
            found.push_back(Accessible::adopt(g_array_index(result.get(), AtspiAccessible*, i)));
    }
    return found;
}

// The test browser: by its process when known (a test may start another one).
Accessible browser() {
    // A known pid decides alone. If that process has no application in the tree yet, the answer is
    // empty rather than a browser of the same name that another test may have started.
    if (const qint64 pid = E2eSession::testBrowserPid(); pid > 0) {
        auto apps = applicationsOfProcess(pid);
        return apps.empty() ? Accessible() : std::move(apps.front());
    }
    Accessible desktop = Accessible::adopt(atspi_get_desktop(0));
    if (!desktop)
        return {};
    for (Accessible& app : childrenOf(desktop.get()).value_or(std::vector<Accessible>{}))
        if (nameOf(app.get()) == "Chromium")
            return std::move(app);
    return {};
}

// The showing document whose title holds titlePart.
Accessible document(const std::string& titlePart) {
    Accessible app = browser();
    if (!app)
        return {};
    // This has to come before the search below, which can only find documents already present in
    // the tree.
    for (Accessible& window : childrenOf(app.get()).value_or(std::vector<Accessible>{}))
        wakePageTree(window.get());
    for (Accessible& doc : matches(app.get(), {ATSPI_ROLE_DOCUMENT_WEB})) {
        auto name = nameOf(doc.get());
        auto states = statesOf(doc.get());
        // The title alone is not enough: a page in a background tab can carry the same one, and
        // only the showing state tells them apart. A document whose name or states can't be read
        // is passed over.
        if (name && name->find(titlePart) != std::string::npos && states &&
            hasState(*states, ATSPI_STATE_SHOWING))
            return std::move(doc);
    }
    return {};
}

} // namespace

bool AtspiPage::open(const QString& url, const std::string& titlePart, int minInputs) {
    // When the browser does not open the url, find() is not run and the title part of the previous
    // page stays in place.
    return E2eSession::openInChromium(url) && find(titlePart, minInputs);
}

bool AtspiPage::find(const std::string& titlePart, int minInputs) {
    titlePart_ = titlePart;
    return QTest::qWaitFor(
        [&] {
            // A missing document counts as -1, not 0, so with minInputs 0 the wait still goes on
            // until the document exists, while a page without inputs is then accepted.
            auto count = E2eSession::onAtspi<int>(
                *loop_,
                [titlePart] {
                    Accessible doc = document(titlePart);
                    return doc ? static_cast<int>(matches(doc.get(), {ATSPI_ROLE_ENTRY}).size()) : -1;
                },
                readTimeout);
            return count && *count >= minInputs;
        },
        20000);
}

bool AtspiPage::focus(const std::string& id) {
    // Copied so that the lambda, which runs on the AT-SPI thread, touches no member of this object
    // for the title.
    const std::string titlePart = titlePart_;
    const auto grab = [&] {
        return E2eSession::onAtspi<bool>(
                   *loop_,
                   [titlePart, id] {
                       Accessible doc = document(titlePart);
                       if (!doc)
                           return false;
                       auto found = matches(doc.get(), {}, "id", id.c_str());
                       if (found.empty())
                           return false;
                       auto component = GRef<AtspiComponent>::adopt(
                           atspi_accessible_get_component_iface(found.front().get()));
                       GErrorSlot error;
                       return component && atspi_component_grab_focus(component.get(), error.out());
                   },
                   readTimeout)
            .value_or(false);
    };
    // A browser just started (Firefox above all) may drop the first grab while its window
    // is still becoming active: grabbed again, a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // A successful grab only says that the request was taken; the focus counts once the page
        // reports this id. The waits and pauses of four failed attempts add up to at most about 9
        // seconds (4 x 2250 ms), besides the time of the reads.
        if (grab() && QTest::qWaitFor([&] { return focusedId() == id; }, 2000))
            return true;
        QTest::qWait(250);
    }
    return false;
}

std::map<std::string, std::string> AtspiPage::inputValues() {
    const std::string titlePart = titlePart_;
    auto values = E2eSession::onAtspi<std::map<std::string, std::string>>(
        *loop_,
        [titlePart] {
            std::map<std::string, std::string> values;
            Accessible doc = document(titlePart);
            if (!doc)
                return values;
            // Inputs without a DOM id share the empty key, so of those only the last one in
            // document order is kept.
            for (Accessible& input : matches(doc.get(), {ATSPI_ROLE_ENTRY}))
                values[attributeOf(input.get(), "id").value_or("")] = textOf(input.get()).value_or("");
            return values;
        },
        readTimeout);
    // A read that gave no answer looks the same as a page without inputs: both are an empty map.
    return values.value_or(std::map<std::string, std::string>{});
}

std::string AtspiPage::focusedId() {
    const std::string titlePart = titlePart_;
    auto id = E2eSession::onAtspi<std::string>(
        *loop_,
        [titlePart] {
            Accessible doc = document(titlePart);
            if (!doc)
                return std::string();
            Accessible focused = searchFocused(doc.get());
            // A focused element without an id gives an empty string, just as no focused element
            // does.
            std::string id = focused ? attributeOf(focused.get(), "id").value_or("") : std::string();
            return id;
        },
        readTimeout);
    return id.value_or(std::string());
}

} // namespace karvo::e2e
