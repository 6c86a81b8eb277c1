#include "optionsdlg.h"

#include "controls/numedit.h"
#include "platform/cp1252.h"
#include "platform/prompts.h"
#include "sites/site.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace azoptforms {

namespace {

controls::TNumEdit* numBox(QWidget* parent, const char* name, double min, double max = 0,
                           controls::NUMTYPE type = controls::NUMTYPE::INTEGER) {
    auto* box = new controls::TNumEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->SetType(type);
    box->SetMinValue(min);
    box->SetMaxValue(max);
    return box;
}

// One row: label, box, unit.
void addRow(QFormLayout* form, const char* label, QWidget* box, const char* unit = nullptr) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(box);
    if (unit)
        h->addWidget(new QLabel(QString::fromLatin1(unit)));
    h->addStretch();
    form->addRow(QString::fromLatin1(label), row);
}

QRadioButton* addRadio(QGroupBox* group, QButtonGroup* buttons, const QString& caption, int id) {
    auto* r = new QRadioButton(caption, group);
    buttons->addButton(r, id);
    group->layout()->addWidget(r);
    return r;
}

void setNumber(controls::TNumEdit* box, double v) {
    box->setText(QString::number(v));
}

} // namespace

TOptions::TOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Options"));
    setWindowTitle(QStringLiteral("Azimark Options"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Every tab whole and in view: the dialog is as wide as its row of tabs.
    PageControl1->tabBar()->setUsesScrollButtons(false);
    PageControl1->tabBar()->setElideMode(Qt::ElideNone);
    outer->addWidget(PageControl1);

    // ---- General -------------------------------------------------------------------------
    {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        PollTimeEdit = numBox(page, "PollTimeEdit", options::kMinPollTime);
        PollResponsesEdit = numBox(page, "PollResponsesEdit", options::kMinResponses);
        DFDelayEdit = numBox(page, "DFDelayEdit", options::kMinReplyTime);
        RXDelayEdit = numBox(page, "RXDelayEdit", options::kMinReplyTime);
        DFErrorEdit = numBox(page, "DFErrorEdit", 0, 0, controls::NUMTYPE::NUMERAL);
        addRow(form, "Serial port poll time", PollTimeEdit, "ms");
        addRow(form, "Number of times to ignore no response to a DF poll", PollResponsesEdit);
        addRow(form, "Time to wait for direction finder response", DFDelayEdit, "ms");
        addRow(form, "Time to wait for receiver response", RXDelayEdit, "ms");
        addRow(form, "Ellipse Uncertainty", DFErrorEdit, "degrees");
        PageControl1->addTab(page, QStringLiteral("General"));
    }
    // ---- Alert Sounds --------------------------------------------------------------------
    {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        SoundEnable = new QCheckBox(QStringLiteral("Enable Sounds"), page);
        SoundEnable->setObjectName(QStringLiteral("SoundEnable"));
        form->addRow(SoundEnable);
        OneSoundSelect = new QComboBox(page);
        OneSoundSelect->setObjectName(QStringLiteral("OneSoundSelect"));
        form->addRow(QStringLiteral("Play when one site fails to respond"), OneSoundSelect);
        OneFreq = numBox(page, "OneFreq", options::kMinWarningSeconds);
        addRow(form, "Frequency of warning", OneFreq, "seconds");
        TwoSoundSelect = new QComboBox(page);
        TwoSoundSelect->setObjectName(QStringLiteral("TwoSoundSelect"));
        form->addRow(QStringLiteral("Play when two or more sites fails to respond"),
                     TwoSoundSelect);
        TwoFreq = numBox(page, "TwoFreq", options::kMinWarningSeconds);
        addRow(form, "Frequency of warning", TwoFreq, "seconds");
        PageControl1->addTab(page, QStringLiteral("Alert Sounds"));
    }
    // ---- Administrator -------------------------------------------------------------------
    {
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        AdminEnable = new QCheckBox(QStringLiteral("Enable Adminstrator Option"), page);
        AdminEnable->setObjectName(QStringLiteral("AdminEnable"));
        v->addWidget(AdminEnable);
        ProtectGroup = new QGroupBox(QStringLiteral("Menus to Passworrd Protect"), page);
        ProtectGroup->setObjectName(QStringLiteral("GroupBox1"));
        auto* g = new QVBoxLayout(ProtectGroup);
        for (int i = 0; i < options::kProtectCount; ++i) {
            auto* box =
                new QCheckBox(QString::fromLatin1(options::kProtectBoxes[i].Caption), ProtectGroup);
            box->setObjectName(QString::fromLatin1(options::kProtectBoxes[i].ObjectName));
            g->addWidget(box);
            ProtectBoxes[static_cast<std::size_t>(i)] = box;
        }
        v->addWidget(ProtectGroup);
        v->addStretch();
        PageControl1->addTab(page, QStringLiteral("Administrator"));
    }
    // ---- Display -------------------------------------------------------------------------
    {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        DimTimeEdit = numBox(page, "DimTimeEdit", options::kMinDisplaySeconds);
        HoldTimeEdit = numBox(page, "HoldTimeEdit", options::kMinDisplaySeconds);
        addRow(form, "Time to hold bearing display before dimming", DimTimeEdit, "s");
        addRow(form, "Time to hold bearing display ", HoldTimeEdit, "s");
        DispOption = new QGroupBox(QStringLiteral("Latitude/Longitude Display"), page);
        DispOption->setObjectName(QStringLiteral("DispOption"));
        new QVBoxLayout(DispOption);
        DispOptionGroup = new QButtonGroup(DispOption);
        addRadio(DispOption, DispOptionGroup,
                 platform::fromCp1252(std::string_view("xxx\xb0 xx' xx.x\"")), 0);
        addRadio(DispOption, DispOptionGroup,
                 platform::fromCp1252(std::string_view("xxx\xb0 xx.xxx'")), 1);
        form->addRow(DispOption);
        auto* virt = new QGroupBox(QStringLiteral("Virtual Site"), page);
        auto* vf = new QFormLayout(virt);
        ColorBox = new QComboBox(virt);
        ColorBox->setObjectName(QStringLiteral("ColorBox"));
        for (const sites::TColourName& c : sites::kSiteColours)
            ColorBox->addItem(QString::fromLatin1(c.Name));
        LineWidthBox = new QComboBox(virt);
        LineWidthBox->setObjectName(QStringLiteral("LineWidthBox"));
        for (int w = 1; w <= options::kLineWidthCount; ++w)
            LineWidthBox->addItem(QString::number(w));
        vf->addRow(QStringLiteral("Color"), ColorBox);
        vf->addRow(QStringLiteral("Width"), LineWidthBox);
        form->addRow(virt);
        PageControl1->addTab(page, QStringLiteral("Display"));
    }
    // ---- Network -------------------------------------------------------------------------
    {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        IPDFDelayEdit = numBox(page, "IPDFDelayEdit", options::kMinReplyTime);
        IPRXDelayEdit = numBox(page, "IPRXDelayEdit", options::kMinReplyTime);
        addRow(form, "Time to wait for direction finder response", IPDFDelayEdit, "ms");
        addRow(form, "Time to wait for receiver response", IPRXDelayEdit, "ms");
        PageControl1->addTab(page, QStringLiteral("Network"));
    }
    // ---- Priority Channel ----------------------------------------------------------------
    {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        PriorityChan = new QCheckBox(QStringLiteral("Enable Priority Channel"), page);
        PriorityChan->setObjectName(QStringLiteral("PriorityChan"));
        form->addRow(PriorityChan);
        PriorityChanSel = new QComboBox(page);
        PriorityChanSel->setObjectName(QStringLiteral("PriorityChanSel"));
        form->addRow(QStringLiteral("Priority Channel Select"), PriorityChanSel);
        PHoldTime = numBox(page, "PHoldTime", 1, options::kMaxPriorityHoldSeconds);
        addRow(form, "Channel Hold Time", PHoldTime, "s");
        PageControl1->addTab(page, QStringLiteral("Priority Channel"));
    }
    // ---- Playback ------------------------------------------------------------------------
    {
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        PlaybackEnable = new QCheckBox(QStringLiteral("Enable Playback File Recording"), page);
        PlaybackEnable->setObjectName(QStringLiteral("PlaybackEnable"));
        v->addWidget(PlaybackEnable);
        RadioGroup1 = new QGroupBox(QStringLiteral("File Preference"), page);
        RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
        new QVBoxLayout(RadioGroup1);
        RadioGroup1Buttons = new QButtonGroup(RadioGroup1);
        addRadio(RadioGroup1, RadioGroup1Buttons, QStringLiteral("New file daily at midnight"), 0);
        addRadio(RadioGroup1, RadioGroup1Buttons,
                 QStringLiteral("New file when Run button is pressed"), 1);
        v->addWidget(RadioGroup1);
        v->addStretch();
        PageControl1->addTab(page, QStringLiteral("Playback"));
    }
    // ---- Fix -----------------------------------------------------------------------------
    {
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        GeodesicEnable = new QCheckBox(QStringLiteral("Fix computed on the ellipsoid"), page);
        GeodesicEnable->setObjectName(QStringLiteral("GeodesicEnable"));
        GeodesicEnable->setToolTip(
            QStringLiteral("The fix and its 95% ellipse from the sites' positions and bearings on "
                           "the WGS84 ellipsoid, whatever the map picture's scale"));
        v->addWidget(GeodesicEnable);
        RejectEnable = new QCheckBox(QStringLiteral("Leave out bad bearings"), page);
        RejectEnable->setObjectName(QStringLiteral("RejectEnable"));
        RejectEnable->setToolTip(
            QStringLiteral("With four bearings or more, one that is off from the fix of the "
                           "others by more than three standard deviations is left out, drawn "
                           "dashed and named in the event log"));
        v->addWidget(RejectEnable);
        CotGroup = new QGroupBox(QStringLiteral("Cursor-on-Target"), page);
        CotGroup->setObjectName(QStringLiteral("CotGroup"));
        auto* form = new QFormLayout(CotGroup);
        CotEnable = new QCheckBox(QStringLiteral("Send the fix to situational-awareness clients"),
                                  CotGroup);
        CotEnable->setObjectName(QStringLiteral("CotEnable"));
        form->addRow(CotEnable);
        CotAddress = new QLineEdit(CotGroup);
        CotAddress->setObjectName(QStringLiteral("CotAddress"));
        CotAddress->setMaxLength(64);
        form->addRow(QStringLiteral("Address"), CotAddress);
        CotPort = numBox(CotGroup, "CotPort", options::kMinCotPort, options::kMaxCotPort);
        addRow(form, "Port", CotPort);
        CotTcp =
            new QCheckBox(QStringLiteral("Stream over TCP to one server (TAK-type)"), CotGroup);
        CotTcp->setObjectName(QStringLiteral("CotTcp"));
        form->addRow(CotTcp);
        CotInterval = numBox(CotGroup, "CotInterval", 0, options::kMaxCotInterval);
        CotInterval->setToolTip(
            QStringLiteral("At most one event in this time; a change of the sites or the channel "
                           "of the fix goes out at once"));
        addRow(form, "Least interval (ms)", CotInterval);
        CotUid = new QLineEdit(CotGroup);
        CotUid->setObjectName(QStringLiteral("CotUid"));
        CotUid->setMaxLength(128);
        CotUid->setToolTip(QStringLiteral(
            "The name the events carry, the same across restarts; left empty, a new one is made"));
        form->addRow(QStringLiteral("Event uid"), CotUid);
        v->addWidget(CotGroup);
        TrackGroup = new QGroupBox(QStringLiteral("Track"), page);
        TrackGroup->setObjectName(QStringLiteral("TrackGroup"));
        auto* track = new QFormLayout(TrackGroup);
        SpeedLimitEdit = numBox(TrackGroup, "SpeedLimitEdit", azconfig::kMinSpeedLimit,
                                azconfig::kMaxSpeedLimit);
        SpeedLimitEdit->setToolTip(
            QStringLiteral("The fastest the transmitter may move: the track follows a turn or a "
                           "change of speed within this, and starts afresh on a jump beyond it"));
        addRow(track, "Speed limit", SpeedLimitEdit, "km/h");
        v->addWidget(TrackGroup);
        v->addStretch();
        PageControl1->addTab(page, QStringLiteral("Fix"));
    }

    // ---- buttons -------------------------------------------------------------------------
    auto* buttons = new QHBoxLayout;
    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    Button3 = new QPushButton(QStringLiteral("Defaults"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch();
    for (QPushButton* b : {OkBtn, Button3, CancelBtn})
        buttons->addWidget(b);
    outer->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(OkBtn, &QPushButton::clicked, this, &TOptions::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, &TOptions::Button3Click);
    connect(AdminEnable, &QCheckBox::clicked, this, &TOptions::AdminEnableClick);
    connect(SoundEnable, &QCheckBox::clicked, this, &TOptions::SoundEnableClick);
    connect(OneSoundSelect, &QComboBox::activated, this, &TOptions::OneSoundSelectChange);
    connect(TwoSoundSelect, &QComboBox::activated, this, &TOptions::OneSoundSelectChange);
    connect(PriorityChan, &QCheckBox::clicked, this, &TOptions::PriorityChanClick);
    connect(PriorityChanSel, &QComboBox::activated, this, &TOptions::PriorityChanSelChange);
    connect(PlaybackEnable, &QCheckBox::clicked, this, &TOptions::PlaybackEnableClick);
    connect(CotEnable, &QCheckBox::clicked, this, &TOptions::CotEnableClick);
    connect(ColorBox, &QComboBox::currentIndexChanged, this, &TOptions::ColorBoxChange);
    connect(LineWidthBox, &QComboBox::currentIndexChanged, this, &TOptions::LineWidthBoxChange);
    ColorBoxDrawItem();
    LineWidthBoxDrawItem();
}

void TOptions::Load(const options::TOptionsModel& model) {
    model_ = model;
    Show();
    PageControl1->setCurrentIndex(0);
}

void TOptions::Show() {
    const QSignalBlocker b1(ColorBox), b2(LineWidthBox);
    showing_ = true;
    const options::TOptionsModel& m = model_;
    setNumber(PollTimeEdit, m.PollTime);
    setNumber(PollResponsesEdit, m.PollResponses);
    setNumber(DFDelayEdit, m.DFDelay);
    setNumber(RXDelayEdit, m.RXDelay);
    setNumber(DFErrorEdit, m.DFError);
    SoundEnable->setChecked(m.SoundEnable);
    for (QComboBox* list : {OneSoundSelect, TwoSoundSelect}) {
        list->clear();
        for (const std::string& name : m.SoundNames)
            list->addItem(QString::fromLocal8Bit(name));
    }
    OneSoundSelect->setCurrentIndex(m.OneSound);
    TwoSoundSelect->setCurrentIndex(m.TwoSound);
    setNumber(OneFreq, m.OneFreq);
    setNumber(TwoFreq, m.TwoFreq);
    ShowAdministrator();
    setNumber(DimTimeEdit, m.DimTime);
    setNumber(HoldTimeEdit, m.HoldTime);
    DispOptionGroup->button(m.DispOption == 1 ? 1 : 0)->setChecked(true);
    ColorBox->setCurrentIndex(m.ColorIndex);
    LineWidthBox->setCurrentIndex(m.LineWidthIndex);
    LineWidthBoxDrawItem();
    setNumber(IPDFDelayEdit, m.IPDFDelay);
    setNumber(IPRXDelayEdit, m.IPRXDelay);
    PriorityChanSel->clear();
    for (const std::string& name : m.ChannelNames)
        PriorityChanSel->addItem(platform::fromCp1252(name));
    ShowPriority();
    setNumber(PHoldTime, m.PHoldTime);
    PlaybackEnable->setChecked(m.PlaybackEnable);
    RadioGroup1Buttons->button(m.RecordChoice == 1 ? 1 : 0)->setChecked(true);
    GeodesicEnable->setChecked(m.GeodesicEnable);
    RejectEnable->setChecked(m.RejectEnable);
    CotEnable->setChecked(m.CotEnable);
    CotAddress->setText(QString::fromStdString(m.CotAddress));
    setNumber(CotPort, m.CotPort);
    CotTcp->setChecked(m.CotTcp);
    setNumber(CotInterval, m.CotInterval);
    CotUid->setText(QString::fromStdString(m.CotUid));
    setNumber(SpeedLimitEdit, m.SpeedLimit);
    ShowEnables();
    showing_ = false;
}

void TOptions::ShowAdministrator() {
    AdminEnable->setChecked(model_.AdminEnable);
    for (int i = 0; i < options::kProtectCount; ++i) {
        QCheckBox* box = ProtectBoxes[static_cast<std::size_t>(i)];
        box->setChecked(model_.Protect[static_cast<std::size_t>(i)]);
        box->setEnabled(model_.ProtectEnabled);
    }
}

void TOptions::ShowPriority() {
    PriorityChan->setChecked(model_.PriorityChan);
    PriorityChanSel->setCurrentIndex(model_.PriorityChanSel);
}

void TOptions::ShowEnables() {
    for (QWidget* w : {static_cast<QWidget*>(OneSoundSelect), static_cast<QWidget*>(TwoSoundSelect),
                       static_cast<QWidget*>(OneFreq), static_cast<QWidget*>(TwoFreq)})
        w->setEnabled(SoundEnable->isChecked());
    PriorityChanSel->setEnabled(PriorityChan->isChecked());
    PHoldTime->setEnabled(PriorityChan->isChecked());
    RadioGroup1->setEnabled(PlaybackEnable->isChecked());
    CotAddress->setEnabled(CotEnable->isChecked());
    for (QWidget* w : {static_cast<QWidget*>(CotPort), static_cast<QWidget*>(CotTcp),
                       static_cast<QWidget*>(CotInterval), static_cast<QWidget*>(CotUid)})
        w->setEnabled(CotEnable->isChecked());
}

void TOptions::TakeNumbers() {
    options::TOptionsModel& m = model_;
    m.PollTime = PollTimeEdit->GetInt();
    m.PollResponses = PollResponsesEdit->GetInt();
    m.DFDelay = DFDelayEdit->GetInt();
    m.RXDelay = RXDelayEdit->GetInt();
    m.DFError = DFErrorEdit->GetDouble();
    m.SoundEnable = SoundEnable->isChecked();
    m.OneSound = OneSoundSelect->currentIndex();
    m.TwoSound = TwoSoundSelect->currentIndex();
    m.OneFreq = OneFreq->GetInt();
    m.TwoFreq = TwoFreq->GetInt();
    for (int i = 0; i < options::kProtectCount; ++i)
        m.Protect[static_cast<std::size_t>(i)] =
            ProtectBoxes[static_cast<std::size_t>(i)]->isChecked();
    m.DimTime = DimTimeEdit->GetInt();
    m.HoldTime = HoldTimeEdit->GetInt();
    m.DispOption = DispOptionGroup->checkedId() == 1 ? 1 : 0;
    m.ColorIndex = ColorBox->currentIndex();
    m.LineWidthIndex = LineWidthBox->currentIndex();
    m.IPDFDelay = IPDFDelayEdit->GetInt();
    m.IPRXDelay = IPRXDelayEdit->GetInt();
    m.PHoldTime = PHoldTime->GetInt();
    m.PlaybackEnable = PlaybackEnable->isChecked();
    m.RecordChoice = RadioGroup1Buttons->checkedId() == 1 ? 1 : 0;
    m.GeodesicEnable = GeodesicEnable->isChecked();
    m.RejectEnable = RejectEnable->isChecked();
    m.CotEnable = CotEnable->isChecked();
    m.CotAddress = CotAddress->text().toStdString();
    m.CotPort = CotPort->GetInt();
    m.CotTcp = CotTcp->isChecked();
    m.CotInterval = CotInterval->GetInt();
    m.CotUid = CotUid->text().toStdString();
    m.SpeedLimit = SpeedLimitEdit->GetInt();
}

options::TOptionsModel& TOptions::Model() {
    TakeNumbers();
    return model_;
}

void TOptions::Button3Click() {
    TakeNumbers();
    model_.Button3Click();
    Show();
}

void TOptions::AdminEnableClick() {
    TakeNumbers();
    model_.AdminEnableClick(AdminEnable->isChecked(), AskPassword);
    ShowAdministrator();
}

void TOptions::SoundEnableClick() {
    ShowEnables();
}

void TOptions::OneSoundSelectChange(int index) {
    if (showing_ || !PlaySound)
        return;
    TakeNumbers();
    const std::string path = model_.SoundPath(SoundsFolder, index);
    if (!path.empty())
        PlaySound(QString::fromLocal8Bit(path));
}

void TOptions::PriorityChanClick() {
    TakeNumbers();
    model_.PriorityChanClick(PriorityChan->isChecked());
    ShowPriority();
    ShowEnables();
}

void TOptions::PriorityChanSelChange(int index) {
    model_.PriorityChanSelChange(index);
}

void TOptions::PlaybackEnableClick() {
    ShowEnables();
}

void TOptions::CotEnableClick() {
    ShowEnables();
}

void TOptions::OkBtnClick() {
    TakeNumbers();
    if (const std::string problem = model_.Problem(); !problem.empty()) {
        PageControl1->setCurrentWidget(CotGroup->parentWidget());
        platform::ask(this, options::kOptionsCaption, problem, platform::Buttons::Ok,
                      platform::Icon::Warning);
        CotAddress->setFocus();
        return;
    }
    accept();
}

void TOptions::ColorBoxChange(int index) {
    model_.ColorIndex = index;
    LineWidthBoxDrawItem();
}

void TOptions::LineWidthBoxChange(int index) {
    model_.LineWidthIndex = index;
}

void TOptions::ColorBoxDrawItem() {
    for (int i = 0; i < ColorBox->count(); ++i) {
        QPixmap swatch(24, 14);
        swatch.fill(sites::ToQColor(sites::kSiteColours[static_cast<std::size_t>(i)].Value));
        ColorBox->setItemIcon(i, QIcon(swatch));
    }
}

void TOptions::LineWidthBoxDrawItem() {
    const int colour = std::clamp(ColorBox->currentIndex(), 0, 11);
    const QColor c = sites::ToQColor(sites::kSiteColours[static_cast<std::size_t>(colour)].Value);
    LineWidthBox->setIconSize(QSize(40, 14));
    for (int i = 0; i < LineWidthBox->count(); ++i) {
        QPixmap line(40, 14);
        line.fill(Qt::transparent);
        QPainter p(&line);
        p.setPen(QPen(c, i + 1));
        p.drawLine(2, 7, 38, 7);
        p.end();
        LineWidthBox->setItemIcon(i, QIcon(line));
    }
}

} // namespace azoptforms
