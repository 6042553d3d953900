#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class NetworkPicture;
class QPainter;
class QPainterPath;

// What the member, gallery and mode pictures share: telling a built-in picture from a
// cloud one, drawing the built-in pictures, the placeholders and the loading mark, and
// one picture by address followed through the shared image cache.
namespace PicturePainter {

// The 24 built-in member pictures are named "_CAU_001.png" to "_CAU_024.png".
bool isBuiltInAvatarPicture(const QString& reference);
// A gallery picture names a built-in one with the folder in front: "avatars/_CAU_003.png".
bool isInAppImage(const QString& reference);
// Trimmed and lower-cased, the reference starts with "http".
bool isCustomCloudImage(const std::optional<QString>& reference);

// A built-in member picture, drawn to cover `area` (our own drawing: a figure on a
// colour of its number).
void drawBuiltIn(QPainter& painter, const QRectF& area, const QString& name);
// One Material Icons glyph centred in `area`.
void drawGlyph(QPainter& painter, const QRectF& area, char16_t glyph, int pixelSize, const QColor& color);
// The still frame of the loading mark, `side` across, centred in `area`.
void drawLoading(QPainter& painter, const QRectF& area, qreal side);
// `image` scaled to cover `area`, centred.
void drawCover(QPainter& painter, const QRectF& area, const QImage& image);

// What a gallery picture's tile shows.
enum class TileContent { placeholder, builtIn, loading, network, broken };
// The tile of `reference`; `noPicture` when it names none, `network` the cloud picture it
// follows (none for a built-in picture).
TileContent tileContent(bool noPicture, const QString& reference, const NetworkPicture* network);
// The sizes and colour of a tile's marks.
struct TileMarks {
    int placeholderGlyph = 28;
    qreal loadingSide = 80;
    int brokenGlyph = 1;
    QColor brokenColor;
};
// The rounded tile filled with `fill` and its content clipped to it. The rounded outline,
// for the caller's border.
QPainterPath drawTile(QPainter& painter, const QRectF& tile, qreal radius, const QColor& fill, TileContent content,
                      const QString& reference, const NetworkPicture* network, const TileMarks& marks);

inline constexpr char16_t kImageGlyph = 0xe3f4;        // "image": the empty-picture placeholder
inline constexpr char16_t kBrokenImageGlyph = 0xe3ad;  // "broken_image"
inline constexpr char16_t kEditGlyph = 0xe3c9;         // "edit"

}  // namespace PicturePainter

// One picture by address as a view sees it: loading, shown or failed. Asks the shared
// cache (one fetch per address) and calls `changed` when the answer comes.
class NetworkPicture : public QObject {
    Q_OBJECT
public:
    enum class State { none, loading, loaded, failed };

    explicit NetworkPicture(std::function<void()> changed, QObject* parent = nullptr);
    // Asks for `address` unless it is the one already asked for.
    void follow(const QString& address);
    // Asks for the followed address again, as a fresh load.
    void reload();

    State state() const { return state_; }
    const QImage& image() const { return image_; }

Q_SIGNALS:
    // After `changed`: for a view that draws a copy of its owner (a map's marker
    // pictures), which hears of no repaint while the owner is hidden.
    void answered();

private:
    std::function<void()> changed_;
    QString address_;
    State state_ = State::none;
    QImage image_;
    quint64 generation_ = 0;
};
