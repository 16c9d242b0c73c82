/*
 * Owns and reads the clipboard selection through whichever of two data-control protocols the
 * compositor offers, with one template written once for both. Outgoing, a list of types becomes a
 * source with a numeric id, and later send and cancel events are passed to the Events sink under
 * that id. Incoming, an offer is introduced, collects its types, and then becomes the selection,
 * which raises a counter that readers use to detect replacement. Nothing here locks, so requests
 * and callbacks must run on the same event thread.
 */
#include "DataControlDevice.h"

#include "CallbackGuard.h"
#include "WaylandConnection.h"
#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <map>
#include <optional>
#include <unistd.h>

namespace karvo::linux_desktop::wayland {

namespace {

// The wlroots protocol's names.
struct WlrProtocol {
    using Manager = zwlr_data_control_manager_v1;
    using Device = zwlr_data_control_device_v1;
    using Source = zwlr_data_control_source_v1;
    using Offer = zwlr_data_control_offer_v1;
    using DeviceListener = zwlr_data_control_device_v1_listener;
    using SourceListener = zwlr_data_control_source_v1_listener;
    using OfferListener = zwlr_data_control_offer_v1_listener;
    // Both protocol structs must define the same set of aliases, since the template reaches the
    // generated C functions only through these names.
    static constexpr auto getDevice = zwlr_data_control_manager_v1_get_data_device;
    static constexpr auto createSource = zwlr_data_control_manager_v1_create_data_source;
    static constexpr auto setSelection = zwlr_data_control_device_v1_set_selection;
    static constexpr auto destroyDevice = zwlr_data_control_device_v1_destroy;
    static constexpr auto addDeviceListener = zwlr_data_control_device_v1_add_listener;
    static constexpr auto offerType = zwlr_data_control_source_v1_offer;
    static constexpr auto destroySource = zwlr_data_control_source_v1_destroy;
    static constexpr auto addSourceListener = zwlr_data_control_source_v1_add_listener;
    static constexpr auto receive = zwlr_data_control_offer_v1_receive;
    static constexpr auto destroyOffer = zwlr_data_control_offer_v1_destroy;
    static constexpr auto addOfferListener = zwlr_data_control_offer_v1_add_listener;
};

// The standard protocol's names.
struct ExtProtocol {
    using Manager = ext_data_control_manager_v1;
    using Device = ext_data_control_device_v1;
    using Source = ext_data_control_source_v1;
    using Offer = ext_data_control_offer_v1;
    using DeviceListener = ext_data_control_device_v1_listener;
    using SourceListener = ext_data_control_source_v1_listener;
    using OfferListener = ext_data_control_offer_v1_listener;
    static constexpr auto getDevice = ext_data_control_manager_v1_get_data_device;
    static constexpr auto createSource = ext_data_control_manager_v1_create_data_source;
    static constexpr auto setSelection = ext_data_control_device_v1_set_selection;
    static constexpr auto destroyDevice = ext_data_control_device_v1_destroy;
    static constexpr auto addDeviceListener = ext_data_control_device_v1_add_listener;
    static constexpr auto offerType = ext_data_control_source_v1_offer;
    static constexpr auto destroySource = ext_data_control_source_v1_destroy;
    static constexpr auto addSourceListener = ext_data_control_source_v1_add_listener;
    static constexpr auto receive = ext_data_control_offer_v1_receive;
    static constexpr auto destroyOffer = ext_data_control_offer_v1_destroy;
    static constexpr auto addOfferListener = ext_data_control_offer_v1_add_listener;
};

// P supplies the types and functions of one protocol; the two instantiations differ in nothing
// else. The manager is borrowed from the connection, and the events sink must outlive this object
// because callbacks hold a plain reference to it.
template <typename P>
class DeviceOf final : public DataControlDevice {
public:
    DeviceOf(typename P::Manager* manager, wl_seat* seat, Events& events)
        : manager_(manager), events_(events) {
        device_ = P::getDevice(manager, seat);
        // Attached before control returns to event dispatch, so the selection announced on binding
        // is not missed.
        P::addDeviceListener(device_, &deviceListener, this);
    }

    ~DeviceOf() override {
        for (auto& [source, id] : sources_)
            P::destroySource(source);
        // Offers still waiting here were never named as a selection, so they are distinct from
        // selection_ and none is destroyed twice.
        for (auto& [offer, types] : announced_)
            P::destroyOffer(offer);
        if (selection_)
            P::destroyOffer(selection_);
        if (device_)
            P::destroyDevice(device_);
    }

    // False once the compositor has sent finished; from then on offer returns 0 and clearSelection
    // does nothing.
    bool usable() const override { return device_ != nullptr; }

    // Ids start at 1, which leaves 0 free to mean that nothing was offered. An earlier source
    // stays in sources_ until its cancelled event, so two can be live for a while and reads of the
    // old one are still answered.
    SourceId offer(const std::vector<std::string>& mimeTypes) override {
        if (!device_)
            return 0;
        typename P::Source* source = P::createSource(manager_);
        P::addSourceListener(source, &sourceListener, this);
        // The protocol accepts types only before the source is set as the selection.
        for (const std::string& type : mimeTypes)
            P::offerType(source, type.c_str());
        P::setSelection(device_, source);
        const SourceId id = ++lastSourceId_;
        sources_.emplace(source, id);
        return id;
    }

    void clearSelection() override {
        // A null source empties the clipboard. Our previous source is not destroyed here; it goes
        // when its cancelled event arrives.
        if (device_)
            P::setSelection(device_, nullptr);
    }

    // Searches by value because the map is keyed by the source pointer that callbacks receive. An
    // unknown or already cancelled id is ignored.
    void destroySource(SourceId id) override {
        for (auto it = sources_.begin(); it != sources_.end(); ++it) {
            if (it->second == id) {
                P::destroySource(it->first);
                sources_.erase(it);
                return;
            }
        }
    }

    // Null means the clipboard is empty, which differs from a selection with an empty type list.
    // The pointed-to list changes with the next selection event, so copy it on the event thread.
    const std::vector<std::string>* selectionTypes() const override {
        return selection_ ? &selectionTypes_ : nullptr;
    }
    std::uint64_t selectionNumber() const override { return selectionNumber_; }

    bool receive(std::uint64_t expected, const std::string& mimeType, int fd) override {
        // Ties the read to the selection whose types the caller saw: if it noted 4 and another
        // copy has since raised the number to 5, nothing is requested and the result is false. The
        // caller still closes its own fd in either case.
        if (!selection_ || expected != selectionNumber_)
            return false;
        P::receive(selection_, mimeType.c_str(), fd);
        return true;
    }

private:
    static void dataOffer(void* data, typename P::Device*, typename P::Offer* offer) {
        auto* self = static_cast<DeviceOf*>(data);
        // Creates an empty type list now, because the offer's type events come next and offerType
        // drops types of offers it does not know.
        self->announced_[offer];
        P::addOfferListener(offer, &offerListener, self);
    }

    static void offerType(void* data, typename P::Offer* offer, const char* mimeType) {
        auto* self = static_cast<DeviceOf*>(data);
        if (auto it = self->announced_.find(offer); it != self->announced_.end())
            it->second.emplace_back(mimeType);
    }

    // Promotes an announced offer to the current one and takes over its collected types. A null
    // offer means the clipboard was emptied: the lookup finds nothing and the type list stays
    // empty.
    static void selection(void* data, typename P::Device*, typename P::Offer* offer) {
        auto* self = static_cast<DeviceOf*>(data);
        // The client has to destroy the replaced offer itself; the compositor does not do it.
        if (self->selection_)
            P::destroyOffer(self->selection_);
        self->selection_ = offer;
        self->selectionTypes_.clear();
        if (auto it = self->announced_.find(offer); it != self->announced_.end()) {
            self->selectionTypes_ = std::move(it->second);
            self->announced_.erase(it);
        }
        // Counts emptying too, so a reader notices any change, even one that leaves no selection.
        ++self->selectionNumber_;
    }

    // We leave the primary selection alone.
    static void primarySelection(void* data, typename P::Device*, typename P::Offer* offer) {
        auto* self = static_cast<DeviceOf*>(data);
        if (!offer)
            return;
        // Its dataOffer entry must go along with the offer, or the destructor would destroy it a
        // second time.
        self->announced_.erase(offer);
        P::destroyOffer(offer);
    }

    static void finished(void* data, typename P::Device*) {
        auto* self = static_cast<DeviceOf*>(data);
        P::destroyDevice(self->device_);
        // Null marks the device as unusable and keeps the destructor from destroying it again.
        self->device_ = nullptr;
    }

    static void send(void* data, typename P::Source* source, const char* mimeType, std::int32_t fd) {
        auto* self = static_cast<DeviceOf*>(data);
        auto it = self->sources_.find(source);
        if (it == self->sources_.end()) {
            // The received fd belongs to us, and closing it gives the reader an end of data
            // instead of a wait. For a known source that duty passes to the sink.
            close(fd);
            return;
        }
        self->events_.sourceSend(it->second, mimeType, fd);
    }

    static void cancelled(void* data, typename P::Source* source) {
        auto* self = static_cast<DeviceOf*>(data);
        auto it = self->sources_.find(source);
        if (it == self->sources_.end())
            return;
        // The id is copied before the entry is erased, and the sink is told last, when the source
        // is already gone from the map.
        const SourceId id = it->second;
        P::destroySource(source);
        self->sources_.erase(it);
        self->events_.sourceCancelled(id);
    }

    static constexpr
        typename P::DeviceListener deviceListener{.data_offer = guarded<dataOffer>,
                                                  .selection = guarded<selection>,
                                                  .finished = guarded<finished>,
                                                  .primary_selection = guarded<primarySelection>};
    static constexpr
        typename P::SourceListener sourceListener{.send = guarded<send>, .cancelled = guarded<cancelled>};
    static constexpr typename P::OfferListener offerListener{.offer = guarded<offerType>};

    typename P::Manager* manager_;
    typename P::Device* device_ = nullptr;
    Events& events_;
    // Sources the compositor may still ask for, each with the id given to the caller.
    std::map<typename P::Source*, SourceId> sources_;
    SourceId lastSourceId_ = 0;
    // Offers introduced but not yet named as a selection, with their types so far.
    std::map<typename P::Offer*, std::vector<std::string>> announced_;
    typename P::Offer* selection_ = nullptr;
    std::vector<std::string> selectionTypes_;
    std::uint64_t selectionNumber_ = 0;
};

} // namespace

// Prefers the standard protocol when the compositor offers both. Returns null without a seat or
// without either manager.
std::unique_ptr<DataControlDevice> DataControlDevice::create(WaylandConnection& connection, Events& events) {
    const auto& globals = connection.globals();
    if (!globals.seat)
        return nullptr;
    if (globals.extDataControlManager)
        return std::make_unique<DeviceOf<ExtProtocol>>(globals.extDataControlManager, globals.seat, events);
    if (globals.wlrDataControlManager)
        return std::make_unique<DeviceOf<WlrProtocol>>(globals.wlrDataControlManager, globals.seat, events);
    return nullptr;
}

} // namespace karvo::linux_desktop::wayland
