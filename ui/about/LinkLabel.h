// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

// A label that opens an address: a click on it, Enter or Space while it has the focus (it
// is a Tab stop, and shows the focus), or a screen reader's Press, which knows it as a
// link.
class LinkLabel final : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

    // What a click does.
    Q_INVOKABLE void activate() { emit activated(); }

signals:
    void activated();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
