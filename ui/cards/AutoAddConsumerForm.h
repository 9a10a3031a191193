#pragma once
// Adds cardholders from card numbers: typed by a card issuer that works like
// a keyboard, swiped at a door, or a typed range.
#include <QDialog>
#include <QList>
#include <QSet>
#include <functional>
#include <memory>

#include "db/Records.h"

namespace Ui {
class AutoAddConsumerForm;
}
class ConsolePollTimer;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

class TfmAutoAddConsumerForm : public QDialog {
    Q_OBJECT
public:
    enum Source { UsbIssuer = 0, Door = 1, Range = 2 };
    // Most cards one range may add.
    static constexpr qint64 kMaxRange = 20000;

    explicit TfmAutoAddConsumerForm(QWidget* parent = nullptr);
    ~TfmAutoAddConsumerForm() override;

    void ShowDialog();
    // Reloads the caches and refills the lists; shows the first page.
    void LoadLists();

    void btnNextClick();
    void btnOKClick();
    void btnExitClick();
    void btnBackClick();
    // One pass of the door polling (what the timer runs).
    void PollDoor();

    Source source() const;
    void setSource(Source s);
    bool polling() const { return m_running; }
    bool started() const { return m_started; }
    bool adding() const { return m_adding; }
    QList<qint64> cards() const { return m_cards; }

    QStackedWidget* pgc() const;
    QRadioButton* sourceButton(Source s) const;
    QComboBox* cbbDoors() const;
    QComboBox* cbbGroups() const;
    QLabel* lbl7() const;
    QLabel* lbl8() const;
    QListWidget* lstStaticText1() const;
    QCheckBox* ckb2() const;
    QCheckBox* ckbSameLength() const;
    QLineEdit* edtStartChar() const;
    QSpinBox* edtSpin() const;
    QLineEdit* edt1() const;
    QLineEdit* edt2() const;
    QLineEdit* edt3() const;
    QProgressBar* rg1() const;
    QPushButton* btnNext() const;
    QPushButton* btnCancel() const;
    QPushButton* btnOK() const;
    QPushButton* btnExit() const;
    QPushButton* btnBack() const;
    ConsolePollTimer* pollTimer() const { return m_poll; }

    // Called for each card added while adding runs (tests stop a run with it).
    std::function<void(int added)> addedHook;

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lists the card once; note is the "此卡已添加" text of its source.
    void collect(qint64 card, const QString& note);
    void collectTyped(const QString& text);
    void stopPolling();
    // Adds a cardholder for every card, then reports and closes.
    void addCards(const QList<qint64>& cards);
    bool rangeCards(QList<qint64>& cards);

    std::unique_ptr<Ui::AutoAddConsumerForm> ui;
    ConsolePollTimer* m_poll = nullptr;
    Source m_source = Door; // chosen with "下一步 >"
    bool m_running = false;
    bool m_started = false;
    bool m_adding = false;
    bool m_stop = false;
    int m_nextIndex = 0;
    t_b_ControllerRecord m_controller;
    QString m_digits;
    QList<qint64> m_cards;
    QSet<qint64> m_listed;
};

// The dialog under the main window, made on the first call.
class TMainForm;
TfmAutoAddConsumerForm* AutoAddConsumerForm(TMainForm* main);
