#pragma once
#include <QWidget>
#include <array>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QTimer;

// "最近刷卡记录": the latest swipes of monitoring side by side, each with its
// console row number, its swipe text and the cardholder's photo. Stays on
// top beside the main window; its layout is the photo settings.
class TfmPhotoShowForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlots = 5;
    static constexpr int kMinFontSize = 6;
    static constexpr int kMinMessageHeight = 40;

    explicit TfmPhotoShowForm(QWidget* parent = nullptr);

    void ShowDialog();
    void ApplyLayout();
    void RefreshSlots();
    // Slot n (1..5) from ring entry i (0..4; anything else: an empty slot).
    void FillSlot(int slot, int ringIndex);

    struct Slot {
        QWidget* panel = nullptr;
        QWidget* message = nullptr;
        QLabel* number = nullptr;
        QPlainTextEdit* memo = nullptr;
        QLabel* picture = nullptr;
    };
    const Slot& slot(int n) const { return m_slots[static_cast<size_t>(n - 1)]; }
    QMenu* menu() const { return m_menu; }
    QTimer* timer() const { return tmr1; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void layoutSlots();
    // Changes the settings, saves all five and lays the window out again.
    void changeSettings(const std::function<void()>& change);

    std::array<Slot, kSlots> m_slots;
    QMenu* m_menu = nullptr;
    QTimer* tmr1 = nullptr;
    bool m_applying = false;
};
