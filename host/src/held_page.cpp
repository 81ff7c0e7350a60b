#include "held_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw::host {

// The message sits in a column of its own, added to its layout without an alignment: a
// word-wrapped label placed with one is given its one-line size hint, not the height its
// wrapped lines need, and showed a strip of its first lines at the default window size.
HeldPageScreen::HeldPageScreen(QWidget* parent) : QWidget(parent) {
    auto* column = new QWidget(this);
    column->setMaximumWidth(kColumnWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    message_ = new QLabel(column);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    button_ = new QPushButton(QStringLiteral("Load the Page Again"), column);
    stack->addWidget(message_);
    stack->addSpacing(12);
    stack->addWidget(button_, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    QObject::connect(button_, &QPushButton::clicked, this, [this] {
        if (load_) load_();
    });
}

void HeldPageScreen::set_message(const QString& text) {
    message_->setText(text);
}

}  // namespace tw::host
