/*
 * Keeps the overlays of registered elements in step with two switches: shown_ per id and global_
 * for all. Elements come in through elementAdded, first those already registered, then through the
 * registry's callback, and leave when destroyed. A change of a switch ends in refresh, which
 * makes, fades or hides the overlay. An application-wide event filter turns double clicks on
 * elements into toggles, and the overlays' own signals drive the same methods.
 */
#include "app/automation/testable_overlays.h"

#include "app/automation/testable_overlay.h"
#include "app/widget/testable/automation_registry.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <utility>

TestableOverlays::TestableOverlays(Settings settings, QObject* parent) : QObject(parent), settings_(std::move(settings)) {
    for (const QString& id : AutomationRegistry::ids())
        if (QWidget* element = AutomationRegistry::find(id)) elementAdded(id, element);
    AutomationRegistry::setOnAdded([this](const QString& id, QWidget* element) { elementAdded(id, element); });
    // A double tap on an element reaches the innermost widget under the pointer (a field's
    // editor, a label): the whole application is watched for it.
    qApp->installEventFilter(this);
}

TestableOverlays::~TestableOverlays() {
    // The callback captures this object, so it must be gone before the object is.
    AutomationRegistry::setOnAdded({});
    // Overlays are children of their elements, not of this object. A QPointer is null where the
    // overlay already went with its element.
    for (const QPointer<TestableOverlay>& overlay : std::as_const(overlays_)) delete overlay.data();
}

void TestableOverlays::elementAdded(const QString& testableId, QWidget* element) {
    if (!element) return;
    if (!elements_.contains(element))
        connect(element, &QObject::destroyed, this, [this, element] {
            // The address serves only as a key here. Left in the maps, it could later match a new
            // widget allocated at the same place.
            elements_.remove(element);
            overlays_.remove(element);
        });
    elements_.insert(element, testableId);
    // An id can be switched on while it has no element, or its element can be rebuilt; the new
    // widget gets its overlay here.
    if (global_ || shown_.value(testableId)) refresh(testableId, element);
}

// The switch belongs to the id, not to the widget, and changes even when no element has that id
// now. Only ids that are on stay in shown_.
void TestableOverlays::toggleElementOverlay(const QString& testableId) {
    shown_[testableId] = !shown_.value(testableId);
    if (!shown_[testableId]) shown_.remove(testableId);
    if (QWidget* element = AutomationRegistry::find(testableId)) refresh(testableId, element);
}

void TestableOverlays::toggleGlobalOverlay() {
    global_ = !global_;
    refreshAll();
}

bool TestableOverlays::elementOverlayShown(const QString& testableId) const { return shown_.value(testableId); }

TestableOverlay* TestableOverlays::overlayOf(const QString& testableId) const {
    QWidget* element = AutomationRegistry::find(testableId);
    if (!element) return nullptr;
    TestableOverlay* overlay = overlays_.value(element).data();
    // isHidden tells only of an explicit hide, so an overlay whose window is not on screen still
    // counts as shown.
    return overlay && !overlay->isHidden() ? overlay : nullptr;
}

void TestableOverlays::refreshAll() {
    // refresh may add to overlays_ but leaves elements_ alone, so the iterator stays valid.
    for (auto each = elements_.cbegin(); each != elements_.cend(); ++each) refresh(each.value(), each.key());
}

// The element's own switch wins over the global one: own gives opacity 1.0, global alone the set
// opacity (0.4 by default), neither hides. A hidden overlay is kept, so its signals are connected
// only once.
void TestableOverlays::refresh(const QString& testableId, QWidget* element) {
    const bool own = shown_.value(testableId);
    QPointer<TestableOverlay>& overlay = overlays_[element];
    if (!own && !global_) {
        if (overlay) overlay->hide();
        return;
    }
    if (!overlay) {
        overlay = new TestableOverlay(testableId, element);
        connect(overlay, &TestableOverlay::tapped, this, [this, testableId] {
            if (settings_.openActions) settings_.openActions(testableId);
        });
        connect(overlay, &TestableOverlay::doubleTapped, this, [this, testableId] { toggleElementOverlay(testableId); });
        connect(overlay, &TestableOverlay::longPressed, this, [this] { toggleGlobalOverlay(); });
    }
    overlay->setDrawOpacity(own ? 1.0 : settings_.globalOverlayOpacity);
    overlay->show();
    overlay->raise();
}

// The nearest registered ancestor wins: for an editor inside a registered field of a registered
// form, the field is returned. The window itself is still looked up before the walk stops.
// testableId is written only on a match.
QWidget* TestableOverlays::elementUnder(QWidget* widget, QString* testableId) const {
    for (QWidget* each = widget; each; each = each->parentWidget()) {
        // The overlay reads its own gestures.
        if (qobject_cast<TestableOverlay*>(each)) return nullptr;
        const auto found = elements_.constFind(each);
        if (found != elements_.cend()) {
            *testableId = found.value();
            return each;
        }
        if (each->isWindow()) break;
    }
    return nullptr;
}

bool TestableOverlays::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonDblClick || !watched->isWidgetType()) return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    QString testableId;
    // A double click on an overlay finds no element here and passes on to the overlay, whose
    // doubleTapped does the toggle; otherwise it would be switched twice.
    if (!elementUnder(static_cast<QWidget*>(watched), &testableId)) return false;
    toggleElementOverlay(testableId);
    // The double tap belongs to the harness: the element does not see it.
    return true;
}
