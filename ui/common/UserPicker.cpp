/*
 * Puts a department combo box over a TPickLists pair. The left list is rebuilt from the consumer
 * cache whenever the department changes or the pick lists ask for a refill; it leaves out
 * cardholders already chosen, those outside the department and those the caller's excluded
 * callback rejects. Both lists use the four user columns with the consumer ID in column 3; a lead
 * column on the chosen side moves that ID to column 4. Every rebuild emits changed.
 */
#include "UserPicker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

#include "bll/KVBLL.h"
#include "common/ProgramKind.h"

namespace {

TPickLists::Options listOptions(const TUserPickerOptions& o)
{
    TPickLists::Options l;
    l.leftHeaders = TUserPicker::UserHeaders();
    // Column 3 is "用户序号", where UserCells puts ConsumerID.
    l.leftIdColumn = 3;
    l.rightHeaders = l.leftHeaders;
    l.rightIdColumn = 3;
    if (!o.leadHeader.isEmpty()) {
        l.rightHeaders.prepend(o.leadHeader);
        l.rightIdColumn = 4;
        // A moved row gets leadValue's text in front, or an empty cell when no function was given.
        l.take = [lead = o.leadValue](const QStringList& left, QStringList& right) {
            right = left;
            right.prepend(lead ? lead() : QString());
            return true;
        };
    }
    return l;
}

} // namespace

TUserPicker::TUserPicker(TUserPickerOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_groups(new QComboBox(this))
    , m_lists(nullptr)
{
    TPickLists::Options l = listOptions(m_options);
    // The pick lists are a child of this widget, so the captured this outlives the callback.
    l.refill = [this] { LoadUserChoices(); };
    m_lists = new TPickLists(std::move(l), this);
    m_lists->setButtonNames(QStringLiteral("bt3"), QStringLiteral("bt4"), QStringLiteral("bt5"), QStringLiteral("bt6"));
    m_lists->available()->setObjectName(QStringLiteral("gd1Users"));
    m_lists->chosen()->setObjectName(QStringLiteral("gd2"));
    m_groups->setObjectName(QStringLiteral("cbbGroups"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("部门"), this);
    label->setTextFormat(Qt::PlainText);
    top->addWidget(label);
    top->addWidget(m_groups, 1);
    top->addStretch(1);
    layout->addLayout(top);
    layout->addWidget(m_lists, 1);

    connect(m_groups, &QComboBox::currentIndexChanged, this, [this] { LoadUserChoices(); });
    connect(m_lists, &TPickLists::changed, this, &TUserPicker::changed);
}

QStringList TUserPicker::UserHeaders()
{
    return {QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("卡号"), QStringLiteral("用户序号")};
}

QStringList TUserPicker::UserCells(const t_b_ConsumerRecord& c)
{
    return {c.ConsumerNO, c.ConsumerName, QString::number(c.CardNO), QString::number(c.ConsumerID)};
}

void TUserPicker::LoadDepartments()
{
    // Blocking keeps currentIndexChanged, and with it a user reload, from firing for each item
    // while the list is rebuilt.
    const QSignalBlocker block(m_groups);
    m_groups->clear();
    m_groups->addItem(EditionText("(全部)", "(All)"), 0);
    if (BLL) {
        BLL->LoadGroupCache();
        for (const t_b_GroupRecord& g : BLL->GroupList.Items)
            m_groups->addItem(g.GroupName, g.GroupID);
    }
    m_groups->setCurrentIndex(0);
}

void TUserPicker::LoadUserChoices()
{
    // The chosen department, with its sub-departments where they count:
    // every item whose full name plus "\" begins with the chosen one's plus "\".
    const int chosenGroup = m_groups->currentIndex() > 0 ? m_groups->currentData().toInt() : 0;
    QSet<int> groups;
    if (chosenGroup > 0) {
        groups.insert(chosenGroup);
        if (m_options.subDepartments) {
            // With "A\B" chosen the prefix is "A\B\": "A\B\C" + "\" matches, "A\BC\" does not, and
            // the chosen item matches itself.
            const QString prefix = m_groups->currentText() + QLatin1Char('\\');
            for (int i = 1; i < m_groups->count(); ++i)
                if ((m_groups->itemText(i) + QLatin1Char('\\')).startsWith(prefix))
                    groups.insert(m_groups->itemData(i).toInt());
        }
    }
    QVector<QStringList> rows;
    if (BLL) {
        const TPickRowsModel* chosen = m_lists->chosenModel();
        const auto& users = BLL->ConsumerList.Items;
        const int n = static_cast<int>(users.size());
        rows.reserve(n);
        for (int k = 0; k < n; ++k) {
            // highestFirst walks the cache from its end.
            const t_b_ConsumerRecord& c = users[m_options.highestFirst ? n - 1 - k : k];
            if (chosen->containsID(c.ConsumerID))
                continue;
            if (chosenGroup > 0 && !groups.contains(c.GroupID))
                continue;
            if (m_excluded && m_excluded(c.ConsumerID))
                continue;
            rows.append(UserCells(c));
        }
    }
    m_lists->availableModel()->setRows(std::move(rows));
    emit changed();
}

void TUserPicker::ClearChosen()
{
    m_lists->chosenModel()->clear();
}

bool TUserPicker::AddChosen(const t_b_ConsumerRecord& c, const QString& lead)
{
    // IDs of 0 or less are refused, as are cardholders already chosen.
    if (c.ConsumerID <= 0 || m_lists->chosenModel()->containsID(c.ConsumerID))
        return false;
    QStringList row = UserCells(c);
    // The lead cell is added only when the list has a lead column, so the row keeps the width of
    // the headers.
    if (!m_options.leadHeader.isEmpty())
        row.prepend(lead);
    m_lists->chosenModel()->appendRows({row});
    return true;
}

QList<int> TUserPicker::ChosenIDs() const
{
    return m_lists->chosenModel()->ids();
}
