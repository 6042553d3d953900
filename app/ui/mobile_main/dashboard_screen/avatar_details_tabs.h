#pragma once

#include <QWidget>

// The per-child page of one avatar. Only names itself until its screen is built.
class AvatarDetailsTabs : public QWidget {
    Q_OBJECT
public:
    explicit AvatarDetailsTabs(QString avatarId, QWidget* parent = nullptr);

    const QString& avatarId() const { return avatarId_; }

private:
    QString avatarId_;
};
