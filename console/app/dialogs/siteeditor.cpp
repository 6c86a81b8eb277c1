#include "siteeditor.h"

#include "platform/cp1252.h"
#include "platform/prompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace dialogs {

using sites::TSite;
namespace se = siteedit;

namespace {

constexpr int kMarkerSizes[] = {6, 10, 14, 20};

QIcon Swatch(sites::TColor colour) {
    QPixmap pm(24, 12);
    pm.fill(sites::ToQColor(colour));
    return QIcon(pm);
}

controls::TNumEdit* NumBox(QWidget* parent, const char* name, controls::NUMTYPE type, double max) {
    auto* e = new controls::TNumEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->SetType(type);
    e->SetMaxValue(max);
    return e;
}

// The sites keep their texts as Windows-1252 bytes, as the settings file holds them.
std::string Text(const QLineEdit* e) {
    return platform::toCp1252(e->text());
}

} // namespace

// ---- the name dialog ----------------------------------------------------------------------------

TNameEditDlg::TNameEditDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Site Name"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Name"), this), 0, 0);
    Name = new QLineEdit(this);
    Name->setObjectName(QStringLiteral("Name"));
    grid->addWidget(Name, 0, 1, 1, 2);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    grid->addWidget(ok, 1, 1);
    grid->addWidget(cancel, 1, 2);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

namespace {
// The name dialog at the position with the proposal selected; the name, or nothing.
std::optional<QString> AskName(QWidget* parent, const QString& proposal, QPoint at) {
    TNameEditDlg dlg(parent);
    dlg.move(at);
    dlg.Name->setText(proposal);
    dlg.Name->selectAll();
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.Name->text();
}
} // namespace

// ---- the editor ---------------------------------------------------------------------------------

TSiteEditor::TSiteEditor(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SiteEditor"));
    setWindowTitle(QStringLiteral("Site Editor"));
    // A tool window of the console: above the console, never above the boxes and dialogs
    // raised over it.
    setWindowFlags(Qt::Tool);
    setModal(false);
    MousePosition = [] { return QCursor::pos(); };

    auto* top = new QVBoxLayout(this);
    SiteTabControl = new QTabBar(this);
    SiteTabControl->setObjectName(QStringLiteral("SiteTabControl"));
    SiteTabControl->installEventFilter(this);
    top->addWidget(SiteTabControl);

    auto* body = new QGridLayout;
    top->addLayout(body);

    RXTypeRad = new QGroupBox(QStringLiteral("Receiver"), this);
    RXTypeRad->setObjectName(QStringLiteral("RXTypeRad"));
    RXTypeGroup = new QButtonGroup(this);
    auto* rxGrid = new QGridLayout(RXTypeRad);
    const char* rxItems[] = {"None", "ICOM", "AOR 5000", "AOR 8600"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(rxItems[i]), RXTypeRad);
        RXTypeGroup->addButton(b, i);
        rxGrid->addWidget(b, i / 3, i % 3);
    }
    body->addWidget(RXTypeRad, 0, 0, 1, 4);

    Enable = new QCheckBox(QStringLiteral("Enabled"), this);
    Enable->setObjectName(QStringLiteral("Enable"));
    body->addWidget(Enable, 1, 0);
    body->addWidget(new QLabel(QStringLiteral("DF Address"), this), 1, 1);
    DFAddress = new QComboBox(this);
    DFAddress->setObjectName(QStringLiteral("DFAddress"));
    body->addWidget(DFAddress, 1, 2);
    body->addWidget(new QLabel(QStringLiteral("RX Address"), this), 2, 1);
    RXAddress = new QComboBox(this);
    RXAddress->setObjectName(QStringLiteral("RXAddress"));
    body->addWidget(RXAddress, 2, 2);

    auto* pos = new QGroupBox(QStringLiteral("Position"), this);
    auto* pg = new QGridLayout(pos);
    pg->addWidget(new QLabel(QStringLiteral("Dir"), pos), 0, 0);
    pg->addWidget(new QLabel(QStringLiteral("Deg"), pos), 0, 1);
    pg->addWidget(new QLabel(QStringLiteral("Min"), pos), 0, 2);
    SecLabel = new QLabel(QStringLiteral("Sec"), pos);
    SecLabel->setObjectName(QStringLiteral("SecLabel"));
    pg->addWidget(SecLabel, 0, 3);
    LatDirBox = new QComboBox(pos);
    LatDirBox->setObjectName(QStringLiteral("LatDirBox"));
    LatDirBox->addItems({QStringLiteral("N"), QStringLiteral("S")});
    // The degrees boxes have no bound of their own: the position check says what is too much.
    LatDegEdit = NumBox(pos, "LatDegEdit", controls::NUMTYPE::INTEGER, 0);
    LatMinEdit = NumBox(pos, "LatMinEdit", controls::NUMTYPE::INTEGER, 0);
    LatSecEdit = NumBox(pos, "LatSecEdit", controls::NUMTYPE::NUMERAL, 0);
    LongDirBox = new QComboBox(pos);
    LongDirBox->setObjectName(QStringLiteral("LongDirBox"));
    LongDirBox->addItems({QStringLiteral("E"), QStringLiteral("W")});
    LongDegEdit = NumBox(pos, "LongDegEdit", controls::NUMTYPE::INTEGER, 0);
    LongMinEdit = NumBox(pos, "LongMinEdit", controls::NUMTYPE::INTEGER, 0);
    LongSecEdit = NumBox(pos, "LongSecEdit", controls::NUMTYPE::NUMERAL, 0);
    pg->addWidget(LatDirBox, 1, 0);
    pg->addWidget(LatDegEdit, 1, 1);
    pg->addWidget(LatMinEdit, 1, 2);
    pg->addWidget(LatSecEdit, 1, 3);
    pg->addWidget(LongDirBox, 2, 0);
    pg->addWidget(LongDegEdit, 2, 1);
    pg->addWidget(LongMinEdit, 2, 2);
    pg->addWidget(LongSecEdit, 2, 3);
    body->addWidget(pos, 3, 0, 1, 4);

    ColorBox = new QComboBox(this);
    ColorBox->setObjectName(QStringLiteral("ColorBox"));
    for (const auto& c : sites::kSiteColours)
        ColorBox->addItem(Swatch(c.Value), QString::fromLatin1(c.Name),
                          QVariant::fromValue(c.Value));
    LineWidthBox = new QComboBox(this);
    LineWidthBox->setObjectName(QStringLiteral("LineWidthBox"));
    for (int w = 1; w <= 6; ++w)
        LineWidthBox->addItem(QString::number(w));
    SiteDimBox = new QComboBox(this);
    SiteDimBox->setObjectName(QStringLiteral("SiteDimBox"));
    for (int s : kMarkerSizes)
        SiteDimBox->addItem(QString::number(s));
    body->addWidget(new QLabel(QStringLiteral("Color"), this), 4, 0);
    body->addWidget(ColorBox, 5, 0);
    body->addWidget(new QLabel(QStringLiteral("Line Width"), this), 4, 1);
    body->addWidget(LineWidthBox, 5, 1);
    body->addWidget(new QLabel(QStringLiteral("Rect Size"), this), 4, 2);
    body->addWidget(SiteDimBox, 5, 2);

    EnableModem = new QCheckBox(QStringLiteral("Enable Modem Connection"), this);
    EnableModem->setObjectName(QStringLiteral("EnableModem"));
    PhoneNoEdit = new QLineEdit(this);
    PhoneNoEdit->setObjectName(QStringLiteral("PhoneNoEdit"));
    PhoneNoEdit->setPlaceholderText(QStringLiteral("Phone Number"));
    body->addWidget(EnableModem, 6, 0, 1, 2);
    body->addWidget(PhoneNoEdit, 6, 2, 1, 2);

    EnableIP = new QCheckBox(QStringLiteral("Enable Internet Connection"), this);
    EnableIP->setObjectName(QStringLiteral("EnableIP"));
    IPAddressButton = new QRadioButton(QStringLiteral("IPAddress"), this);
    IPAddressButton->setObjectName(QStringLiteral("IPAddressButton"));
    URLButton = new QRadioButton(QStringLiteral("URL"), this);
    URLButton->setObjectName(QStringLiteral("URLButton"));
    IPAddrEdit = new QLineEdit(this);
    IPAddrEdit->setObjectName(QStringLiteral("IPAddrEdit"));
    IPAddrEdit->installEventFilter(this);
    URLEdit = new QLineEdit(this);
    URLEdit->setObjectName(QStringLiteral("URLEdit"));
    URLEdit->installEventFilter(this);
    PortLabel = new QLabel(QStringLiteral("Port"), this);
    PortEdit = NumBox(this, "PortEdit", controls::NUMTYPE::INTEGER, 32767);
    PortEdit->SetMinValue(1);
    body->addWidget(EnableIP, 7, 0, 1, 2);
    body->addWidget(IPAddressButton, 8, 0);
    body->addWidget(URLButton, 8, 1);
    body->addWidget(IPAddrEdit, 9, 0, 1, 2);
    body->addWidget(URLEdit, 9, 0, 1, 2);
    body->addWidget(PortLabel, 9, 2);
    body->addWidget(PortEdit, 9, 3);

    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    NewBtn = new QPushButton(QStringLiteral("New"), this);
    NewBtn->setObjectName(QStringLiteral("NewBtn"));
    DeleteBtn = new QPushButton(QStringLiteral("Delete"), this);
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    GpsdEdit = new QLineEdit(this);
    GpsdEdit->setObjectName(QStringLiteral("GpsdEdit"));
    GpsdEdit->setPlaceholderText(QStringLiteral("fixed position"));
    body->addWidget(new QLabel(QStringLiteral("GPS (gpsd host:port)"), this), 10, 0, 1, 2);
    body->addWidget(GpsdEdit, 10, 2, 1, 2);

    body->addWidget(OkBtn, 11, 0);
    body->addWidget(NewBtn, 11, 1);
    body->addWidget(DeleteBtn, 11, 2);

    connect(SiteTabControl, &QTabBar::currentChanged, this, &TSiteEditor::SiteTabControlChange);
    connect(RXTypeGroup, &QButtonGroup::idClicked, this, &TSiteEditor::RXTypeRadClick);
    connect(Enable, &QCheckBox::clicked, this, &TSiteEditor::EnableClick);
    connect(DFAddress, &QComboBox::activated, this, &TSiteEditor::DFAddressChange);
    connect(RXAddress, &QComboBox::activated, this, &TSiteEditor::RXAddressChange);
    connect(LatDirBox, &QComboBox::activated, this, &TSiteEditor::LatitudeChange);
    connect(LongDirBox, &QComboBox::activated, this, &TSiteEditor::LongitudeChange);
    for (auto* e : {LatDegEdit, LatMinEdit, LatSecEdit})
        connect(e, &controls::TNumEdit::exited, this, &TSiteEditor::LatitudeChange);
    for (auto* e : {LongDegEdit, LongMinEdit, LongSecEdit})
        connect(e, &controls::TNumEdit::exited, this, &TSiteEditor::LongitudeChange);
    connect(ColorBox, &QComboBox::activated, this, &TSiteEditor::ColorBoxChange);
    connect(LineWidthBox, &QComboBox::activated, this, &TSiteEditor::LineWidthBoxChange);
    connect(SiteDimBox, &QComboBox::activated, this, &TSiteEditor::SiteDimBoxChange);
    connect(EnableModem, &QCheckBox::clicked, this, &TSiteEditor::EnableModemClick);
    connect(EnableIP, &QCheckBox::clicked, this, &TSiteEditor::EnableIPClick);
    connect(IPAddressButton, &QRadioButton::clicked, this, &TSiteEditor::IPAddressButtonClick);
    connect(URLButton, &QRadioButton::clicked, this, &TSiteEditor::URLButtonClick);
    connect(OkBtn, &QPushButton::clicked, this, &TSiteEditor::OkBtnClick);
    connect(NewBtn, &QPushButton::clicked, this, &TSiteEditor::NewBtnClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &TSiteEditor::DeleteBtnClick);
    SetDisplayChoice(false);
}

TSite* TSiteEditor::SiteAt(int index) const {
    return index >= 0 && index < static_cast<int>(tabs_.size())
               ? tabs_[static_cast<std::size_t>(index)]
               : nullptr;
}

TSite* TSiteEditor::ShownSite() const {
    return SiteAt(shownIndex_);
}

void TSiteEditor::Load(sites::TSites& sites) {
    sites_ = &sites;
    edited_.clear();
    tabs_.clear();
    filling_ = true;
    while (SiteTabControl->count() > 0)
        SiteTabControl->removeTab(0);
    for (const auto& s : sites.Sites()) {
        tabs_.push_back(s.get());
        SiteTabControl->addTab(platform::fromCp1252(s->Name()));
    }
    filling_ = false;
    shownIndex_ = -1;
    if (tabs_.empty()) {
        SiteTabControl->hide();
        NewBtn->setFocus();
        return;
    }
    SiteTabControl->show();
    SiteTabControl->setCurrentIndex(0);
    ShowTab(0);
    KeepContentsInView();
}

void TSiteEditor::KeepContentsInView() {
    // The row of tabs comes and goes with the sites; a window already laid out without it
    // (sized while it was hidden) grows to take it in rather than squeezing it to nothing.
    SiteTabControl->updateGeometry();
    if (layout())
        layout()->activate();
    resize(size().expandedTo(minimumSizeHint()));
}

void TSiteEditor::SetDisplayChoice(bool decimalMinutes) {
    decimalMinutes_ = decimalMinutes;
    SecLabel->setVisible(!decimalMinutes);
    LatSecEdit->setVisible(!decimalMinutes);
    LongSecEdit->setVisible(!decimalMinutes);
    const auto type = decimalMinutes ? controls::NUMTYPE::NUMERAL : controls::NUMTYPE::INTEGER;
    for (auto* e : {LatMinEdit, LongMinEdit}) {
        e->SetType(type);
        e->setFixedWidth(decimalMinutes ? 40 : 21);
    }
    if (TSite* s = ShownSite())
        ShowCoordinates(s->Location());
}

// ---- showing ------------------------------------------------------------------------------------

void TSiteEditor::ShowTab(int index) {
    TSite* s = SiteAt(index);
    shownIndex_ = index;
    if (!s)
        return;
    edited_.insert(s);
    filling_ = true;
    Enable->setChecked(s->Enabled());
    shownDF_ = s->DFAddress();
    shownRX_ = s->RXAddress();
    FillAddressLists();
    if (QAbstractButton* b = RXTypeGroup->button(s->RXType()))
        b->setChecked(true);
    ShowCoordinates(s->Location());
    ShowColour(s->Colour());
    LineWidthBox->setCurrentIndex(std::clamp(s->LineWidth() - 1, 0, 5));
    SiteDimBox->setCurrentIndex(std::clamp((s->MarkerSize() - 2) / 4 - 1, 0, 3));
    IPAddrEdit->setText(platform::fromCp1252(s->IPAddress()));
    PortEdit->setText(platform::fromCp1252(s->IPPort()));
    URLEdit->setText(platform::fromCp1252(s->URL()));
    EnableIP->setChecked(s->IPEnabled());
    (s->URLEnabled() ? URLButton : IPAddressButton)->setChecked(true);
    ShowIPControls();
    EnableModem->setChecked(s->ModemEnabled());
    PhoneNoEdit->setText(platform::fromCp1252(s->PhoneNumber()));
    PhoneNoEdit->setVisible(s->ModemEnabled());
    GpsdEdit->setText(platform::fromCp1252(s->Gpsd()));
    filling_ = false;
    ApplyReceiverRules();
}

void TSiteEditor::ShowCoordinates(const geo::TLocation& where) {
    geo::TLocation w = where;
    w.SetDecimalMinutes(false);
    filling_ = true;
    LatDirBox->setCurrentIndex(w.Latitude.South ? 1 : 0);
    LongDirBox->setCurrentIndex(w.Longitude.West ? 1 : 0);
    const auto lat = se::ShowCoordinate(w.Latitude, true, decimalMinutes_);
    const auto lon = se::ShowCoordinate(w.Longitude, false, decimalMinutes_);
    LatDegEdit->setText(lat.degrees);
    LatMinEdit->setText(lat.minutes);
    LatSecEdit->setText(lat.seconds);
    LongDegEdit->setText(lon.degrees);
    LongMinEdit->setText(lon.minutes);
    LongSecEdit->setText(lon.seconds);
    filling_ = false;
}

void TSiteEditor::ShowLocation(const geo::TLocation& where) {
    ShowCoordinates(where);
    if (TSite* s = ShownSite(); s && sites_)
        sites_->SetSiteLocation(*s, where);
}

void TSiteEditor::FillAddressLists() {
    if (!sites_)
        return;
    const auto lists = se::BuildAddressLists(*sites_, ShownSite(), shownDF_, shownRX_);
    const bool was = filling_;
    filling_ = true;
    DFAddress->clear();
    for (std::uint8_t a : lists.df)
        DFAddress->addItem(se::AddressText(a), a);
    DFAddress->setCurrentIndex(DFAddress->findData(shownDF_));
    RXAddress->clear();
    for (std::uint8_t a : lists.rx)
        RXAddress->addItem(se::AddressText(a), a);
    RXAddress->setCurrentIndex(std::max(0, RXAddress->findData(shownRX_)));
    filling_ = was;
}

void TSiteEditor::ApplyReceiverRules() {
    TSite* s = ShownSite();
    if (!s)
        return;
    const bool all = se::AllReceiversOffered(se::FirmwareVersion(s->SWVersion()));
    RXTypeGroup->button(2)->setVisible(all);
    RXTypeGroup->button(3)->setVisible(all);
    if (!all) {
        RXTypeGroup->button(1)->setChecked(true);
        s->SetRXType(sites::rxICOM);
    }
    RXAddress->setVisible(RXTypeGroup->checkedId() == sites::rxICOM);
}

bool TSiteEditor::ShowSite(TSite* site) {
    const auto it = std::find(tabs_.begin(), tabs_.end(), site);
    if (it == tabs_.end())
        return false;
    const int index = static_cast<int>(it - tabs_.begin());
    if (index == shownIndex_)
        return true;
    if (!CheckAndApplyTab())
        return false;
    filling_ = true;
    SiteTabControl->setCurrentIndex(index);
    filling_ = false;
    ShowTab(index);
    return true;
}

// ---- leaving a tab ------------------------------------------------------------------------------

QWidget* TSiteEditor::FocusFor(se::TabFocus focus) const {
    switch (focus) {
    case se::TabFocus::IPAddrEdit:
        return IPAddrEdit;
    case se::TabFocus::URLEdit:
        return URLEdit;
    case se::TabFocus::PortEdit:
        return PortEdit;
    case se::TabFocus::PhoneNoEdit:
        return PhoneNoEdit;
    case se::TabFocus::GpsdEdit:
        return GpsdEdit;
    }
    return nullptr;
}

void TSiteEditor::Refocus(QWidget* box) {
    // The box that loses the focus to the refused one is not being left by the operator.
    const bool was = refocusing_;
    refocusing_ = true;
    box->setFocus();
    refocusing_ = was;
    if (auto* e = qobject_cast<QLineEdit*>(box))
        e->selectAll();
}

bool TSiteEditor::CheckAndApplyTab() {
    TSite* s = ShownSite();
    if (!s || !sites_)
        return true;
    se::TabFields f;
    f.ipEnabled = EnableIP->isChecked();
    f.urlChosen = URLButton->isChecked();
    f.ipAddress = Text(IPAddrEdit);
    f.url = Text(URLEdit);
    f.port = Text(PortEdit);
    f.modemEnabled = EnableModem->isChecked();
    f.phoneNumber = Text(PhoneNoEdit);
    f.gpsd = Text(GpsdEdit);
    if (const auto refusal = se::CheckTab(f)) {
        platform::ask(this, refusal->caption, refusal->text, platform::Buttons::Ok);
        Refocus(FocusFor(refusal->focus));
        return false;
    }
    s->SetEnabled(Enable->isChecked());
    s->SetDFAddress(static_cast<std::uint8_t>(DFAddress->currentData().toUInt()));
    s->SetRXAddress(static_cast<std::uint8_t>(RXAddress->currentData().toUInt()));
    sites_->SetSiteColor(*s, ColourOfItem(ColorBox->currentIndex()));
    sites_->SetSiteLineWidth(*s, LineWidthBox->currentIndex() + 1);
    if (s->IPEnabled() != f.ipEnabled)
        s->SetNetworkEnabled(f.ipEnabled);
    s->SetIPAddress(f.ipAddress);
    s->SetURLEnabled(f.urlChosen);
    s->SetURL(f.url);
    s->SetIPPort(f.port);
    s->SetModemEnabled(f.modemEnabled);
    s->SetPhoneNumber(f.phoneNumber);
    s->SetGpsd(f.gpsd);
    s->StartGps();
    return true;
}

// ---- handlers -----------------------------------------------------------------------------------

void TSiteEditor::SiteTabControlChange(int index) {
    if (filling_ || index == shownIndex_)
        return;
    if (!CheckAndApplyTab()) {
        filling_ = true;
        SiteTabControl->setCurrentIndex(shownIndex_);
        filling_ = false;
        return;
    }
    ShowTab(index);
}

void TSiteEditor::SiteTabControlMouseDown() {
    // The second press on the shown tab within the double-click time: rename it.
    const int index = SiteTabControl->currentIndex();
    TSite* s = SiteAt(index);
    if (!s)
        return;
    if (const auto name = AskName(this, SiteTabControl->tabText(index), MousePosition())) {
        SiteTabControl->setTabText(index, *name);
        s->SetName(platform::toCp1252(*name));
    }
}

void TSiteEditor::RXTypeRadClick(int item) {
    TSite* s = ShownSite();
    if (!s || filling_)
        return;
    const int before = s->RXType();
    switch (item) {
    case sites::rxNone:
        shownRX_ = 0;
        s->SetRXAddress(0);
        RXAddress->hide();
        break;
    case sites::rxICOM:
        RXAddress->show();
        shownRX_ = static_cast<std::uint8_t>(RXAddress->currentData().toUInt());
        s->SetRXAddress(shownRX_);
        break;
    default:
        RXAddress->hide();
        // The AOR receiver answers on its DF unit's address + 0x20, whatever other sites use.
        shownRX_ = se::AorAddress(shownDF_);
        s->SetRXAddress(shownRX_);
        break;
    }
    s->SetRXType(item);
    FillAddressLists();
    if (item != sites::rxNone && item != before && se::FirmwareVersion(s->SWVersion()) != 0 &&
        OnRequestParameters)
        OnRequestParameters(*s);
}

void TSiteEditor::EnableClick(bool on) {
    TSite* s = ShownSite();
    if (!s || !sites_)
        return;
    if (on)
        sites_->EnableSite(*s);
    else
        sites_->DisableSite(*s);
}

void TSiteEditor::DFAddressChange(int item) {
    TSite* s = ShownSite();
    if (!s || filling_ || item < 0)
        return;
    shownDF_ = static_cast<std::uint8_t>(DFAddress->itemData(item).toUInt());
    s->SetDFAddress(shownDF_);
    // Standing on the first address entry, the receiver follows the DF address.
    if (RXAddress->currentIndex() == 1)
        shownRX_ = se::AorAddress(shownDF_);
    if (RXTypeGroup->checkedId() >= sites::rxAOR5000)
        shownRX_ = se::AorAddress(shownDF_);
    FillAddressLists();
}

void TSiteEditor::RXAddressChange(int item) {
    if (!ShownSite() || filling_ || item < 0)
        return;
    shownRX_ = static_cast<std::uint8_t>(RXAddress->itemData(item).toUInt());
    FillAddressLists();
}

bool TSiteEditor::ApplyCoordinate(bool latitude) {
    TSite* s = ShownSite();
    if (!s || !sites_)
        return false;
    controls::TNumEdit* deg = latitude ? LatDegEdit : LongDegEdit;
    controls::TNumEdit* min = latitude ? LatMinEdit : LongMinEdit;
    controls::TNumEdit* sec = latitude ? LatSecEdit : LongSecEdit;
    const double d = deg->GetDouble(), m = min->GetDouble(),
                 sc = decimalMinutes_ ? 0 : sec->GetDouble();
    if (const auto e = se::CheckCoordinate(latitude, d, m, sc, decimalMinutes_)) {
        platform::ask(this, se::kPositionErrorCaption, e->text, platform::Buttons::Ok);
        Refocus(e->field == se::PositionField::Degrees   ? deg
                : e->field == se::PositionField::Minutes ? min
                                                         : sec);
        return false;
    }
    const geo::TDegMinSec c = se::BuildCoordinate(d, m, sc, decimalMinutes_);
    geo::TLocation where = s->Location();
    if (latitude) {
        geo::TLatitude lat(LatDirBox->currentIndex() == 1);
        static_cast<geo::TDegMinSec&>(lat) = c;
        where.Latitude = lat;
    } else {
        geo::TLongitude lon(LongDirBox->currentIndex() == 1);
        static_cast<geo::TDegMinSec&>(lon) = c;
        where.Longitude = lon;
    }
    sites_->SetSiteLocation(*s, where);
    if (OnPlacingEnded)
        OnPlacingEnded();
    return true;
}

void TSiteEditor::LatitudeChange() {
    if (!filling_ && !refocusing_)
        ApplyCoordinate(true);
}

void TSiteEditor::LongitudeChange() {
    if (!filling_ && !refocusing_)
        ApplyCoordinate(false);
}

void TSiteEditor::ShowColour(sites::TColor colour) {
    // A colour the table does not hold (written by hand or by another tool) is offered as an
    // entry of its own after the twelve, so that showing the site keeps it.
    while (ColorBox->count() > static_cast<int>(sites::kSiteColours.size()))
        ColorBox->removeItem(ColorBox->count() - 1);
    int index = sites::ColourIndex(colour);
    if (index < 0) {
        ColorBox->addItem(Swatch(colour), QStringLiteral("Other"), QVariant::fromValue(colour));
        index = ColorBox->count() - 1;
    }
    ColorBox->setCurrentIndex(index);
}

sites::TColor TSiteEditor::ColourOfItem(int item) const {
    if (item < 0 || item >= ColorBox->count())
        return sites::kBlack;
    return ColorBox->itemData(item).value<sites::TColor>();
}

void TSiteEditor::ColorBoxChange(int item) {
    if (TSite* s = ShownSite(); s && sites_ && item >= 0)
        sites_->SetSiteColor(*s, ColourOfItem(item));
}

void TSiteEditor::LineWidthBoxChange(int item) {
    if (TSite* s = ShownSite(); s && sites_ && item >= 0)
        sites_->SetSiteLineWidth(*s, item + 1);
}

void TSiteEditor::SiteDimBoxChange(int item) {
    if (TSite* s = ShownSite(); s && sites_ && item >= 0 && item < 4)
        sites_->SetSiteDimension(*s, kMarkerSizes[item]);
}

void TSiteEditor::EnableModemClick(bool on) {
    if (TSite* s = ShownSite())
        s->SetModemEnabled(on);
    PhoneNoEdit->setVisible(on);
}

void TSiteEditor::ShowIPControls() {
    const bool on = EnableIP->isChecked();
    PortLabel->setVisible(on);
    PortEdit->setVisible(on);
    IPAddressButton->setVisible(on);
    URLButton->setVisible(on);
    IPAddrEdit->setVisible(on && !URLButton->isChecked());
    URLEdit->setVisible(on && URLButton->isChecked());
}

void TSiteEditor::EnableIPClick(bool on) {
    TSite* s = ShownSite();
    if (!s)
        return;
    if (s->IPEnabled() != on)
        s->SetNetworkEnabled(on);
    (s->URLEnabled() ? URLButton : IPAddressButton)->setChecked(true);
    ShowIPControls();
}

void TSiteEditor::IPAddressButtonClick() {
    if (TSite* s = ShownSite())
        s->SetURLEnabled(false);
    ShowIPControls();
    IPAddrEdit->setFocus();
}

void TSiteEditor::URLButtonClick() {
    if (TSite* s = ShownSite())
        s->SetURLEnabled(true);
    ShowIPControls();
    URLEdit->setFocus();
}

void TSiteEditor::URLEditExit() {
    if (TSite* s = ShownSite())
        s->SetURL(Text(URLEdit));
}

void TSiteEditor::IPAddrEditExit() {
    if (!se::ValidDottedAddress(IPAddrEdit->text())) {
        platform::ask(this, se::kBadAddressCaption, se::kBadAddressText, platform::Buttons::Ok);
        Refocus(IPAddrEdit);
    }
}

bool TSiteEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == IPAddrEdit && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const QString t = k->text();
        if (!t.isEmpty() && !se::AddressKeyAllowed(t.at(0))) {
            platform::ask(this, se::kKeyErrorCaption, se::kKeyErrorText, platform::Buttons::Ok,
                          platform::Icon::Warning);
            return true;
        }
    } else if (watched == IPAddrEdit && event->type() == QEvent::FocusOut) {
        auto* f = static_cast<QFocusEvent*>(event);
        // A prompt taking the focus is no leaving of the box.
        if (f->reason() != Qt::PopupFocusReason && f->reason() != Qt::ActiveWindowFocusReason &&
            isVisible() && !refocusing_)
            QMetaObject::invokeMethod(this, &TSiteEditor::IPAddrEditExit, Qt::QueuedConnection);
    } else if (watched == URLEdit && event->type() == QEvent::FocusOut) {
        URLEditExit();
    } else if (watched == SiteTabControl && (event->type() == QEvent::MouseButtonPress ||
                                             event->type() == QEvent::MouseButtonDblClick)) {
        // The window system delivers the second press within the double-click time as a
        // double-click. The first press has chosen the tab (or been refused); a second press on
        // the same tab, now shown, renames it.
        auto* m = static_cast<QMouseEvent*>(event);
        const int index =
            m->button() == Qt::LeftButton ? SiteTabControl->tabAt(m->position().toPoint()) : -1;
        const bool second = event->type() == QEvent::MouseButtonDblClick && index >= 0 &&
                            index == lastTabPressIndex_ && index == SiteTabControl->currentIndex();
        lastTabPressIndex_ = second ? -1 : index;
        if (second) {
            SiteTabControlMouseDown();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSiteEditor::NewBtnClick() {
    if (!sites_ || !CheckAndApplyTab())
        return;
    const auto name = AskName(this, se::ProposedName(SiteTabControl->count()), MousePosition());
    if (!name)
        return;
    geo::TLocation where;
    if (const geo::TMapTransform* map = sites_->Map()) {
        const auto c = map->MapCoordinates();
        where = geo::TLocation::fromDegrees((c.y1 + c.y2) / 2, (c.x1 + c.x2) / 2);
    }
    auto site = std::make_unique<TSite>(where);
    site->SetName(platform::toCp1252(*name));
    site->SetEnabled(true);
    TSite* raw = site.get();
    // The first free DF address, no receiver.
    tabs_.push_back(raw);
    shownIndex_ = static_cast<int>(tabs_.size()) - 1;
    const auto lists = se::BuildAddressLists(*sites_, raw, 0, 0);
    site->SetDFAddress(lists.df.empty() ? 1 : lists.df.front());
    site->SetRXAddress(0);
    site->SetColour(sites::kBlack);
    site->SetLineWidth(2);
    site->SetMarkerSize(10);
    sites_->AddSite(std::move(site));
    filling_ = true;
    SiteTabControl->show();
    SiteTabControl->addTab(*name);
    KeepContentsInView();
    SiteTabControl->setCurrentIndex(shownIndex_);
    filling_ = false;
    ShowTab(shownIndex_);
    ShowLocation(raw->Location());
    if (OnPlaceSite)
        OnPlaceSite(*raw);
}

void TSiteEditor::DeleteBtnClick() {
    TSite* s = ShownSite();
    if (!s || !sites_)
        return;
    const int index = shownIndex_;
    std::unique_ptr<TSite> gone = sites_->RemoveSite(s);
    edited_.erase(s);
    tabs_.erase(tabs_.begin() + index);
    filling_ = true;
    SiteTabControl->removeTab(index);
    filling_ = false;
    shownIndex_ = -1;
    if (tabs_.empty()) {
        SiteTabControl->hide();
    } else {
        const int next = std::min(index, static_cast<int>(tabs_.size()) - 1);
        filling_ = true;
        SiteTabControl->setCurrentIndex(next);
        filling_ = false;
        ShowTab(next);
    }
    if (OnSiteDeleted)
        OnSiteDeleted(s);
    gone.reset();
}

void TSiteEditor::OkBtnClick() {
    close();
}

void TSiteEditor::reject() {
    // Escape (and anything else that rejects the editor) closes it as its close button does:
    // the shown tab is checked and applied first, and the main window hears the end.
    if (closing_ || !isVisible()) {
        QDialog::reject();
        return;
    }
    close();
}

void TSiteEditor::closeEvent(QCloseEvent* event) {
    if (!CheckAndApplyTab()) {
        event->ignore();
        return;
    }
    ShowTab(shownIndex_);
    event->accept();
    // Hides the editor through reject().
    closing_ = true;
    QDialog::closeEvent(event);
    closing_ = false;
    if (!event->isAccepted())
        return;
    std::vector<TSite*> edited;
    if (sites_)
        for (const auto& s : sites_->Sites())
            if (edited_.count(s.get()))
                edited.push_back(s.get());
    edited_.clear();
    if (OnEditingEnded)
        OnEditingEnded(edited);
}

} // namespace dialogs
