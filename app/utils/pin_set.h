#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A set of PINs that can only be asked whether it accepts a typed PIN. It keeps keyed
// digests, never the PINs, compares in constant time against every member (so the
// time taken says nothing about which PIN nearly matched) and has no text form, so a
// PIN cannot end up in a log through it.
class PinSet {
public:
    PinSet() = default;
    explicit PinSet(const std::vector<QString>& pins);

    bool accepts(const QString& typed) const;
    bool isEmpty() const { return digests_.empty(); }
    qsizetype size() const { return qsizetype(digests_.size()); }

private:
    static QByteArray digest(const QString& pin);
    std::vector<QByteArray> digests_;
};
