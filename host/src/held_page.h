#pragma once
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace tw::host {

// What a window shows in place of its page when the page ended too often to be loaded again by
// itself: the whole message, wrapped to at most a column's width, above "Load the Page Again",
// centred in the window at every size.
class HeldPageScreen : public QWidget {
public:
    explicit HeldPageScreen(QWidget* parent = nullptr);

    void set_message(const QString& text);
    void on_load_again(std::function<void()> load) { load_ = std::move(load); }

    QLabel* message() const { return message_; }
    QPushButton* load_button() const { return button_; }

    // The widest the message runs, in pixels.
    static constexpr int kColumnWidth = 560;

private:
    QLabel* message_;
    QPushButton* button_;
    std::function<void()> load_;
};

}  // namespace tw::host
