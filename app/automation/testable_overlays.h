#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class TestableOverlay;
class QWidget;

// The harness's marks over the test elements. Each element can show its own overlay
// (a double tap on the element or on its overlay switches it); the global overlay shows
// every element's at a fainter opacity (a long press on an overlay switches it). A tap
// on an overlay opens the element's test actions. A long press on the element itself
// does nothing. Overlays are made only when first shown.
class TestableOverlays : public QObject {
    Q_OBJECT
public:
    struct Settings {
        qreal globalOverlayOpacity = 0.4;
        // Opens the test actions page of the element with that id.
        std::function<void(const QString& testableId)> openActions;
    };

    explicit TestableOverlays(Settings settings, QObject* parent = nullptr);
    ~TestableOverlays() override;

    void toggleElementOverlay(const QString& testableId);
    void toggleGlobalOverlay();
    bool globalOverlayShown() const { return global_; }
    bool elementOverlayShown(const QString& testableId) const;
    // The element's overlay while it shows; null otherwise.
    TestableOverlay* overlayOf(const QString& testableId) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void elementAdded(const QString& testableId, QWidget* element);
    // Shows, fades or hides the element's overlay as the switches say.
    void refresh(const QString& testableId, QWidget* element);
    void refreshAll();
    QWidget* elementUnder(QWidget* widget, QString* testableId) const;

    Settings settings_;
    bool global_ = false;
    // Elements whose own overlay is switched on, by id.
    QHash<QString, bool> shown_;
    QHash<QWidget*, QString> elements_;
    QHash<QWidget*, QPointer<TestableOverlay>> overlays_;
};
