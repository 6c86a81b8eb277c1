#include "channelform.h"

#include "channels/channelfile.h"
#include "controls/customedit.h"
#include "platform/cp1252.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace dialogs {

namespace {
constexpr int kWidths[] = {139, 151, 47, 37};
const char* const kHeaders[] = {"Frequency", "Name", "Disabled", "Ant"};

// The editor a frequency cell opens: the column's key rule holds for every key typed after
// the one that opened it, and for text pasted or dropped into it.
class FrequencyEditor : public controls::TCustomEdit {
public:
    using TCustomEdit::TCustomEdit;

protected:
    bool KeyPress(QChar key) override {
        return TChannelGrid::FrequencyKeyAllowed(key, QApplication::clipboard()->text());
    }
    bool AcceptsText(const QString& text) const override {
        return TChannelGrid::FrequencyTextAllowed(text);
    }
};

class FrequencyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* editor = new FrequencyEditor(parent);
        editor->setFrame(false);
        return editor;
    }
};
} // namespace

TChannelForm::TChannelForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ChannelForm"));
    setWindowTitle(QStringLiteral("Channels"));
    setModal(true);
    auto* top = new QVBoxLayout(this);
    ChannelGrid = new QTableWidget(kChannelRows, 4, this);
    ChannelGrid->setObjectName(QStringLiteral("ChannelGrid"));
    // The row numbers are the handles a row is dragged by.
    ChannelGrid->verticalHeader()->setDefaultSectionSize(16);
    ChannelGrid->verticalHeader()->setSectionsMovable(true);
    connect(ChannelGrid->verticalHeader(), &QHeaderView::sectionMoved, this,
            &TChannelForm::ChannelGridRowMoved);
    ChannelGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ChannelGrid->setTabKeyNavigation(true);
    ChannelGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The documented widths are the least a column gets; a heading wider in the font in use
    // widens its column.
    const QHeaderView* heading = ChannelGrid->horizontalHeader();
    const int headingMargin =
        2 * heading->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, heading) + 8;
    for (int c = 0; c < 4; ++c) {
        const QString caption = QString::fromLatin1(kHeaders[c]);
        ChannelGrid->setHorizontalHeaderItem(c, new QTableWidgetItem(caption));
        ChannelGrid->setColumnWidth(
            c, std::max(kWidths[c],
                        heading->fontMetrics().horizontalAdvance(caption) + headingMargin));
    }
    // Every column in view without scrolling sideways: the row numbers, the columns, the
    // vertical scroll bar and the frame.
    ChannelGrid->setMinimumWidth(
        ChannelGrid->verticalHeader()->sizeHint().width() + heading->length() +
        ChannelGrid->verticalScrollBar()->sizeHint().width() + 2 * ChannelGrid->frameWidth());
    ChannelGrid->setItemDelegateForColumn(colFrequency, new FrequencyDelegate(ChannelGrid));
    ChannelGrid->installEventFilter(this);
    top->addWidget(ChannelGrid);
    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    ImportBtn = new QPushButton(QStringLiteral("Cancel"), this);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    Import = new QPushButton(QStringLiteral("Import..."), this);
    Import->setObjectName(QStringLiteral("Import"));
    buttons->addWidget(Button1);
    buttons->addWidget(ImportBtn);
    buttons->addWidget(Import);
    top->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TChannelForm::Button1Click);
    connect(ImportBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(Import, &QPushButton::clicked, this, &TChannelForm::ImportClick);
    connect(ChannelGrid, &QTableWidget::currentCellChanged, this,
            &TChannelForm::ChannelGridSelectCell);
    connect(ChannelGrid, &QTableWidget::cellChanged, this, [this](int row, int col) {
        if (!showing_ && col <= colName)
            grid_.SetCell(col, row, ChannelGrid->item(row, col)->text());
    });
    FormCreate();
}

void TChannelForm::FormCreate() {
    ShowGrid();
}

QTableWidgetItem* TChannelForm::ItemAt(int row, int col) {
    QTableWidgetItem* it = ChannelGrid->item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        // Editing is on only in the first two columns.
        if (col > colName)
            it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        const bool was = showing_;
        showing_ = true;
        ChannelGrid->setItem(row, col, it);
        showing_ = was;
    }
    return it;
}

void TChannelForm::ShowRow(int row) {
    const bool was = showing_;
    showing_ = true;
    for (int c = 0; c < 4; ++c)
        ItemAt(row, c)->setText(grid_.Cell(c, row));
    showing_ = was;
}

void TChannelForm::ShowGrid() {
    for (int r = 0; r < kChannelRows; ++r)
        ShowRow(r);
}

void TChannelForm::ReadGrid() {
    // An edit still open is taken in as it stands.
    if (QWidget* editor = ChannelGrid->focusWidget(); editor && editor != ChannelGrid)
        ChannelGrid->setFocus();
}

TChannelGrid& TChannelForm::Grid() {
    ReadGrid();
    return grid_;
}

void TChannelForm::SetFrequency(int i, double mhz) {
    grid_.SetFrequency(i, mhz);
    ShowRow(i);
}
void TChannelForm::SetName(int i, const QString& name) {
    grid_.SetName(i, name);
    ShowRow(i);
}
void TChannelForm::SetDisabled(int i, bool on) {
    grid_.SetDisabled(i, on);
    ShowRow(i);
}
int TChannelForm::Count() {
    return Grid().Count();
}
double TChannelForm::Frequency(int i) {
    return Grid().Frequency(i);
}
QString TChannelForm::Name(int i) {
    return Grid().Name(i);
}
bool TChannelForm::Disabled(int i) {
    return Grid().Disabled(i);
}
std::vector<channels::EditorRow> TChannelForm::Rows() {
    return Grid().Rows();
}

void TChannelForm::Fill(const channels::TChannelControl& list) {
    grid_.ClearAll();
    for (std::size_t i = 0; i < list.Count() && i < kChannelRows; ++i) {
        const auto& c = list.At(i);
        const int row = static_cast<int>(i);
        grid_.SetFrequency(row, c.Frequency);
        grid_.SetName(row, platform::fromCp1252(c.Name));
        grid_.SetDisabled(row, !c.Enabled);
    }
    ShowGrid();
}

void TChannelForm::ChannelGridSelectCell(int row, int col, int previousRow, int) {
    if (previousRow >= 0 && previousRow < kChannelRows) {
        grid_.UpdateAnt(previousRow);
        ShowRow(previousRow);
    }
    // Selecting a disabled-mark cell with the mouse toggles it; Tab and the arrows do not.
    if (col == colDisabled && row >= 0 && !navigationKeyDown_ &&
        (QApplication::mouseButtons() & Qt::LeftButton)) {
        grid_.ToggleDisabled(row);
        ShowRow(row);
    }
}

void TChannelForm::ChannelGridRowMoved(int, int from, int to) {
    // The header only shows the drag: the row itself moves in the table, and the header's
    // rows go back in order, so that row i on screen is always channel row i.
    QHeaderView* header = ChannelGrid->verticalHeader();
    {
        const QSignalBlocker blocker(header);
        header->moveSection(to, from);
    }
    ReadGrid();
    grid_.MoveRow(from, to);
    ShowGrid();
    // The selection goes with the row; that is no click on a disabled mark.
    const bool wasDown = navigationKeyDown_;
    navigationKeyDown_ = true;
    ChannelGrid->setCurrentCell(to, std::max(ChannelGrid->currentColumn(), 0));
    navigationKeyDown_ = wasDown;
}

void TChannelForm::ChannelGridKeyPress(QKeyEvent* e, bool& handled) {
    const int col = ChannelGrid->currentColumn();
    const QString t = e->text();
    if (t.isEmpty())
        return;
    const QChar c = t.at(0);
    if (col == colFrequency) {
        const QString clip = QApplication::clipboard()->text();
        handled = !TChannelGrid::FrequencyKeyAllowed(c, clip);
    } else if (col == colDisabled || col == colAnt) {
        handled = true; // not editable as text
    }
}

void TChannelForm::ChannelGridKeyDown(QKeyEvent* e, bool& handled) {
    const int row = ChannelGrid->currentRow();
    switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        navigationKeyDown_ = true;
        break;
    case Qt::Key_Delete:
        if (row >= 0) {
            grid_.ClearRow(row);
            ShowRow(row);
            handled = true;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (ChannelGrid->currentColumn() == colDisabled && row >= 0) {
            grid_.ToggleDisabled(row);
            ShowRow(row);
            handled = true;
        }
        break;
    default:
        break;
    }
}

void TChannelForm::ChannelGridKeyUp(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        navigationKeyDown_ = false;
        return;
    default:
        break;
    }
    const int row = ChannelGrid->currentRow();
    if (row >= 0) {
        grid_.UpdateAnt(row);
        const bool was = showing_;
        showing_ = true;
        ItemAt(row, colAnt)->setText(grid_.Cell(colAnt, row));
        showing_ = was;
    }
}

bool TChannelForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ChannelGrid) {
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            bool handled = false;
            ChannelGridKeyDown(k, handled);
            if (!handled)
                ChannelGridKeyPress(k, handled);
            if (handled)
                return true;
        } else if (event->type() == QEvent::KeyRelease) {
            ChannelGridKeyUp(static_cast<QKeyEvent*>(event));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TChannelForm::Button1Click() {
    TChannelGrid& g = Grid();
    g.CloseGaps();
    ShowGrid();
    // A frequency that is no number would reach the receivers as 0 MHz: refuse it.
    if (const auto bad = g.FirstBadFrequency()) {
        platform::ask(
            this, kChannelErrorCaption,
            TChannelGrid::BadFrequencyText(*bad, g.Cell(colFrequency, *bad)).toStdString(),
            platform::Buttons::Ok, platform::Icon::Error);
        ChannelGrid->setCurrentCell(*bad, colFrequency);
        return;
    }
    accept();
}

void TChannelForm::ImportClick() {
    const platform::Answer deleteFirst =
        platform::ask(this, "Delete Channels", "Would you like to delete the current channels?",
                      platform::Buttons::YesNo, platform::Icon::Question, platform::Answer::No);
    platform::FileRequest request;
    request.kind = platform::FileRequest::Kind::OpenFile;
    request.caption = QStringLiteral("Open");
    request.filter = QStringLiteral("Comma Separated (*.csv)|*.csv");
    request.defaultExtension = QStringLiteral(".csv");
    const auto path = platform::fileChooser().choose(request);
    if (!path)
        return;
    TChannelGrid& g = Grid();
    if (deleteFirst == platform::Answer::Yes)
        g.ClearAll();
    QFile file(*path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (!g.Import(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
            platform::ask(this, channels::kChannelFileErrorCaption, channels::kChannelFileErrorText,
                          platform::Buttons::Ok);
    }
    ShowGrid();
}

} // namespace dialogs
