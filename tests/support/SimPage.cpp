/*
 * Holds the page as a flat vector of nodes that point to one another by index. Elements taken off
 * the page are only marked gone, so an id stays valid for the page's lifetime, while a reference
 * to a node may dangle after the next add. The key actions work on the focused node: select-all
 * sets a flag that paste and delete use up, and Tab walks an order computed afresh from the tree
 * on each press.
 */
#include "SimPage.h"

#include <algorithm>
#include <stdexcept>

namespace karvo::test {

SimPage::SimPage(std::string windowTitle) : windowTitle_(std::move(windowTitle)) {
    // The order of these three fixes ids 0, 1 and 2, which window(), addressBar() and webArea()
    // return as constants.
    nodes_.push_back({Role::window, {}, false, {}, {}, std::nullopt, none, {}});
    add(window(), Role::addressBar);
    node(addressBar()).focusable = true;
    add(window(), Role::webArea);
}

SimPage::NodeId SimPage::add(NodeId parent, Role role, std::string domId) {
    const auto id = static_cast<NodeId>(nodes_.size());
    Node created;
    created.role = role;
    created.domId = std::move(domId);
    created.focusable =
        role == Role::input || role == Role::checkbox || role == Role::link || role == Role::button;
    created.parent = parent;
    nodes_.push_back(std::move(created));
    // The parent is looked up only after the push, which may have moved every node.
    node(parent).children.push_back(id);
    return id;
}

SimPage::NodeId SimPage::addBefore(NodeId sibling, Role role) {
    const NodeId parent = node(sibling).parent;
    const NodeId id = add(parent, role);
    auto& siblings = node(parent).children;
    // add() put the new id last, so it is taken off there and inserted ahead of the sibling: [3,
    // 4] with sibling 4 becomes [3, 4, 5], then [3, 5, 4].
    siblings.pop_back();
    siblings.insert(std::find(siblings.begin(), siblings.end(), sibling), id);
    return id;
}

SimPage::NodeId SimPage::addInput(NodeId parent, std::string domId, std::string value) {
    const NodeId id = add(parent, Role::input, std::move(domId));
    node(id).value = std::move(value);
    return id;
}

SimPage::NodeId SimPage::addCheckbox(NodeId parent, std::string domId, std::optional<std::int64_t> number) {
    const NodeId id = add(parent, Role::checkbox, std::move(domId));
    node(id).number = number;
    return id;
}

SimPage::NodeId SimPage::find(const std::string& domId) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        // An empty id matches nothing, since many elements have none. Elements taken off the page
        // are still found.
        if (!domId.empty() && nodes_[i].domId == domId)
            return static_cast<NodeId>(i);
    }
    throw std::out_of_range("no element with id " + domId);
}

void SimPage::remove(NodeId id) {
    auto& siblings = node(node(id).parent).children;
    // Unlinking the top element is enough to take its whole subtree out of the Tab order; the loop
    // below marks each descendant gone so that reads can tell.
    siblings.erase(std::find(siblings.begin(), siblings.end(), id));
    std::vector<NodeId> stack{id};
    while (!stack.empty()) {
        Node& gone = node(stack.back());
        stack.pop_back();
        gone.gone = true;
        stack.insert(stack.end(), gone.children.begin(), gone.children.end());
    }
}

SimPage::NodeId SimPage::showDialog(std::string text) {
    dialog_ = add(window(), Role::dialog);
    node(dialog_).value = std::move(text);
    setFocus(add(dialog_, Role::button));
    return dialog_;
}

void SimPage::setFocus(NodeId id) {
    focus_ = id;
    // The selection belongs to the field being left; kept, it would make the next paste replace
    // the new field's text.
    allSelected_ = false;
}

std::vector<SimPage::NodeId> SimPage::tabOrder() const {
    std::vector<NodeId> order;
    std::vector<NodeId> stack{window()};
    while (!stack.empty()) {
        const NodeId id = stack.back();
        stack.pop_back();
        if (node(id).focusable)
            order.push_back(id);
        const auto& children = node(id).children;
        // Pushed in reverse so that the first child is popped first, which gives document order:
        // the address bar comes before the web area.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return order;
}

void SimPage::selectAll() { allSelected_ = focus_ != none && node(focus_).role == Role::input; }

void SimPage::paste(const std::string& text) {
    if (focus_ == none || node(focus_).role != Role::input)
        return;
    Node& field = node(focus_);
    // There is no caret: without a selection the text goes at the end, so "3" pasted into "12"
    // gives "123".
    const std::string pasted = allSelected_ ? text : field.value + text;
    field.value = field.keeps ? field.keeps(pasted) : pasted;
    allSelected_ = false;
}

void SimPage::deleteBackward() {
    if (focus_ == none || node(focus_).role != Role::input)
        return;
    Node& field = node(focus_);
    std::string& value = field.value;
    if (allSelected_) {
        value.clear();
    } else if (!value.empty()) {
        // One character back: drop UTF-8 continuation bytes with their lead byte.
        std::size_t end = value.size() - 1;
        // For "1ก", four bytes, end steps from 3 to 1, the lead byte of ก, and the erase leaves
        // "1".
        while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80)
            --end;
        value.erase(end);
    }
    if (field.keeps)
        value = field.keeps(value);
    allSelected_ = false;
}

void SimPage::tab() {
    if (dialog_ != none)
        return; // its one button keeps the focus
    const auto order = tabOrder();
    if (order.empty())
        return;
    const auto at = std::find(order.begin(), order.end(), focus_);
    // Past the last element Tab wraps to the first. A focus that is none or on a removed element
    // is not in the order, so it also goes to the first.
    setFocus(at == order.end() || at + 1 == order.end() ? order.front() : *(at + 1));
}

} // namespace karvo::test
