/*
 * Shows a tree of rows kept by a TPathTreeSource and lets the user add, rename and delete them.
 * The manager reloads the source once in its constructor. After each add or delete it rebuilds the
 * TPathTreeView from the source's node list, while a rename only updates the current item. One
 * name dialog is created on first use and reused; each time, Prepare fills it from a mode (1
 * rename, 2 add at top, 3 add below) and an ID. On OK the dialog checks the name against its
 * siblings and then calls the source. Button handlers run inside Guarded.
 */
#include "PathTree.h"
#include "ui_PathNameDialog.h"
#include "ui_PathTreeManager.h"

#include "FormHelpers.h"

#include "common/Errors.h"
#include "common/Prompt.h"
#include "common/ProgramKind.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Linear search over nodes(). On a miss, out is reset to an empty node with ID 0, so a caller that
// ignores the result reads empty fields rather than the node it passed in.
bool TPathTreeSource::node(int id, TPathNode& out) const
{
    for (const TPathNode& n : nodes()) {
        if (n.ID == id) {
            out = n;
            return true;
        }
    }
    out = TPathNode{};
    return false;
}

// ---- tree -------------------------------------------------------------------

TPathTreeView::TPathTreeView(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
}

void TPathTreeView::rebuild(const TPathTreeSource& source)
{
    clear();
    // seen lets each ID be placed once. Without it, a row with ID 0 matches its own ParentID 0 and
    // the recursion would never end. A repeated ID would also be shown twice.
    QList<int> seen;
    addNodes(source.nodes(), nullptr, 0, seen);
    // Queued events, including those caused by clear(), are handled before the viewport is asked
    // to repaint.
    QApplication::processEvents();
    viewport()->update();
}

// Each call scans the whole list for rows whose parent is parentID, so children appear in list
// order and the work grows with the square of the row count. Every placed item is expanded by its
// own recursive call, so the tree opens fully.
void TPathTreeView::addNodes(const QList<TPathNode>& nodes, QTreeWidgetItem* parent, int parentID, QList<int>& seen)
{
    for (const TPathNode& n : nodes) {
        if (n.ParentID != parentID || seen.contains(n.ID))
            continue;
        seen.append(n.ID); // a row is shown once, whatever its stored name
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, n.ShortName);
        item->setData(0, Qt::UserRole, n.ID);
        addNodes(nodes, item, n.ID, seen);
    }
    if (parent)
        parent->setExpanded(true);
}

// A null item gives 0, which callers treat as "nothing chosen"; they accept only IDs above 0.
int TPathTreeView::idOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

int TPathTreeView::currentID() const
{
    return idOf(currentItem());
}

QTreeWidgetItem* TPathTreeView::itemOf(int id) const
{
    // Walks every item depth-first; the iterator needs a non-const tree, hence the const_cast.
    for (QTreeWidgetItemIterator it(const_cast<TPathTreeView*>(this)); *it; ++it)
        if (idOf(*it) == id)
            return *it;
    return nullptr;
}

// ---- name dialog --------------------------------------------------------------

TPathNameDialog::TPathNameDialog(TPathTreeSource& source, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::PathNameDialog>())
    , m_source(source)
{
    ui->setupUi(this);
    ui->lblName->setText(source.texts().nameLabel);
    edtName = ui->edtName;
    btnOK = ui->btnOK;
    btnCancel = ui->btnCancel;
    connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TPathNameDialog::~TPathNameDialog() = default;

void TPathNameDialog::Prepare(int mode, int id)
{
    m_mode = mode;
    m_id = id;
    // The dialog is reused, so the record and the edit box are cleared first; otherwise an earlier
    // entry would carry over.
    m_record = TPathNode{};
    edtName->clear();
    const auto& t = m_source.texts();
    if (mode == 1) {
        m_source.node(id, m_record);
        edtName->setText(m_record.ShortName);
        setWindowTitle(t.modify);
    } else if (mode == 2) {
        setWindowTitle(t.addTop);
    } else {
        m_source.node(id, m_record);
        setWindowTitle(t.addSub);
    }
}

int TPathNameDialog::ShowDialog(int mode, int id)
{
    Prepare(mode, id);
    return exec();
}

void TPathNameDialog::btnOKClick()
{
    const auto& t = m_source.texts();
    // Backslashes join the parts of full names and are stripped, so " a\b " becomes "ab".
    const QString name = edtName->text().remove(QLatin1Char('\\')).trimmed();
    if (name.isEmpty()) {
        Prompt().message(t.emptyName, EditionText("系统提示", "Information"), PromptService::Icon::Warning);
        return;
    }
    // The sibling set is checked under the parent the row will have: the row's own parent when
    // renaming, the chosen row for mode 3, and 0 for a top-level add.
    int parentID = 0;
    if (m_mode == 1)
        parentID = m_record.ParentID;
    else if (m_mode == 3)
        parentID = m_record.ID;
    for (const TPathNode& n : m_source.nodes()) {
        // When renaming, the row itself is skipped, so changing only the letter case of its name
        // ("zone" to "Zone") passes. Otherwise a case-insensitive match is a duplicate.
        if (n.ParentID != parentID || (m_mode == 1 && n.ID == m_id))
            continue;
        if (n.ShortName.compare(name, Qt::CaseInsensitive) == 0) {
            Prompt().message(t.duplicateName, EditionText("系统提示", "Information"), PromptService::Icon::Warning);
            return;
        }
    }
    QString error;
    if (m_mode == 1) {
        if (!m_source.rename(m_id, name, &error)) {
            ShowError(error);
            return;
        }
        // The record is read again after the rename, so record() gives the new FullName that
        // ModifyClick shows.
        m_source.node(m_id, m_record);
    } else {
        const int id = m_source.add(parentID, name, &error);
        // An ID of 0 or below counts as failure, with the source's message in error.
        if (id <= 0) {
            ShowError(error);
            return;
        }
        // ShortName is set to the typed name afterwards, so record() carries it even if the lookup
        // misses and leaves an empty node.
        m_source.node(id, m_record);
        m_record.ShortName = name;
    }
    accept();
}

// ---- manager --------------------------------------------------------------------

TPathTreeManager::TPathTreeManager(std::unique_ptr<TPathTreeSource> source, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::PathTreeManager>())
    , m_source(std::move(source))
{
    ui->setupUi(this);
    const auto& t = m_source->texts();
    setWindowTitle(t.managerCaption);
    ui->lblSelected->setText(t.selectedLabel);
    tvTree = ui->tvTree;
    edtSelected = ui->edtSelected;
    btnAddTop = ui->btnAddTop;
    btnAddSub = ui->btnAddSub;
    btnModify = ui->btnModify;
    btnDelete = ui->btnDelete;
    btnAddTop->setText(t.addTop);
    btnAddSub->setText(t.addSub);
    btnModify->setText(t.modify);
    btnDelete->setText(t.remove);
    // Turns a member-function pointer into a slot that runs it inside Guarded, so all four buttons
    // share one wrapper.
    auto guarded = [this](void (TPathTreeManager::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(btnAddTop, &QPushButton::clicked, this, guarded(&TPathTreeManager::AddTopClick));
    connect(btnAddSub, &QPushButton::clicked, this, guarded(&TPathTreeManager::AddSubClick));
    connect(btnModify, &QPushButton::clicked, this, guarded(&TPathTreeManager::ModifyClick));
    connect(btnDelete, &QPushButton::clicked, this, guarded(&TPathTreeManager::DeleteClick));
    connect(tvTree, &QTreeWidget::itemClicked, this, &TPathTreeManager::TreeClick);
    // Connected to both signals, so moving the current item with the keyboard also updates the
    // full-name box.
    connect(tvTree, &QTreeWidget::currentItemChanged, this, &TPathTreeManager::TreeClick);

    // The tree reads only the source's cached rows, so the cache is loaded before the first build.
    m_source->reload();
    RebuildTree();
}

TPathTreeManager::~TPathTreeManager()
{
    // As a child widget, the dialog would otherwise be deleted by the QWidget destructor, which
    // runs after m_source is already destroyed.
    delete m_nameDialog; // before the source it refers to
}

TPathNameDialog* TPathTreeManager::nameDialog()
{
    if (!m_nameDialog)
        m_nameDialog = createNameDialog();
    return m_nameDialog;
}

TPathNameDialog* TPathTreeManager::createNameDialog()
{
    // Virtual, so a subclass can supply another name dialog for the same source.
    return new TPathNameDialog(*m_source, this);
}

void TPathTreeManager::RebuildTree()
{
    tvTree->rebuild(*m_source);
}

void TPathTreeManager::TreeClick()
{
    const int id = tvTree->currentID();
    if (id <= 0)
        return;
    TPathNode n;
    m_source->node(id, n);
    edtSelected->setText(n.FullName);
}

void TPathTreeManager::AddTopClick()
{
    nameDialog()->ShowDialog(2, 0);
    RebuildTree();
}

void TPathTreeManager::AddSubClick()
{
    // With no row chosen, no dialog is shown, but the tree is still rebuilt.
    if (const int id = tvTree->currentID(); id > 0)
        nameDialog()->ShowDialog(3, id);
    RebuildTree();
}

void TPathTreeManager::ModifyClick()
{
    QTreeWidgetItem* item = tvTree->currentItem();
    const int id = TPathTreeView::idOf(item);
    if (id <= 0)
        return;
    if (nameDialog()->ShowDialog(1, id) != QDialog::Accepted)
        return;
    // The item's text is changed in place instead of rebuilding. The tree shows only short names,
    // so the new full names of the rows below need no redraw.
    item->setText(0, nameDialog()->record().ShortName);
    edtSelected->setText(nameDialog()->record().FullName);
}

void TPathTreeManager::DeleteClick()
{
    const int id = tvTree->currentID();
    if (id <= 0)
        return;
    const QString full = m_source->storedName(id);
    // The question defaults to No and names the full name as stored.
    const auto answer = Prompt().question(m_source->texts().deleteQuestion.arg(full), EditionText("系统提示", "Information"),
                                          PromptService::Buttons::YesNo, PromptService::Answer::No);
    if (answer != PromptService::Answer::Yes)
        return;
    QString error;
    // A failed delete still clears the full-name box and rebuilds the tree.
    if (!m_source->remove(id, &error))
        ShowError(error);
    edtSelected->clear();
    RebuildTree();
}
