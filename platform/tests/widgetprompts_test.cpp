#include "platform/widgetprompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using platform::Answer;
using platform::Buttons;

namespace {

// Runs `act` on the modal dialog once it is up.
template <typename Dialog> void whenModal(std::function<void(Dialog*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start(5);
}

void clickWhenUp(QMessageBox::StandardButton which, QString* seenText = nullptr,
                 QString* seenTitle = nullptr) {
    whenModal<QMessageBox>([=](QMessageBox* box) {
        if (seenText)
            *seenText = box->text();
        if (seenTitle)
            *seenTitle = box->windowTitle();
        box->button(which)->click();
    });
}

} // namespace

TEST(MessageBoxPrompts, EachButtonGivesItsAnswer) {
    struct Case {
        Buttons buttons;
        QMessageBox::StandardButton click;
        Answer answer;
    };
    const Case cases[] = {
        {Buttons::Ok, QMessageBox::Ok, Answer::Ok},
        {Buttons::OkCancel, QMessageBox::Cancel, Answer::Cancel},
        {Buttons::YesNo, QMessageBox::Yes, Answer::Yes},
        {Buttons::YesNo, QMessageBox::No, Answer::No},
        {Buttons::YesNoCancel, QMessageBox::Cancel, Answer::Cancel},
        {Buttons::RetryCancel, QMessageBox::Retry, Answer::Retry},
        {Buttons::AbortRetryIgnore, QMessageBox::Ignore, Answer::Ignore},
    };
    platform::MessageBoxPrompts boxes;
    for (const Case& c : cases) {
        clickWhenUp(c.click);
        EXPECT_EQ(boxes.ask({"Caption", "Text", c.buttons, platform::Icon::Warning}), c.answer)
            << platform::buttonsName(c.buttons) << " " << platform::answerName(c.answer);
    }
}

// Enter answers with the default button: the first one unless the prompt names another that
// its buttons offer.
TEST(MessageBoxPrompts, EnterGivesTheDefaultAnswer) {
    const struct {
        Buttons buttons;
        std::optional<Answer> named;
        Answer expected;
    } cases[] = {
        {Buttons::YesNo, std::nullopt, Answer::Yes},
        {Buttons::YesNo, Answer::No, Answer::No},
        {Buttons::YesNoCancel, Answer::Cancel, Answer::Cancel},
        {Buttons::OkCancel, Answer::Cancel, Answer::Cancel},
        {Buttons::AbortRetryIgnore, Answer::Ignore, Answer::Ignore},
        {Buttons::YesNo, Answer::Retry, Answer::Yes}, // not offered: the first button
    };
    platform::MessageBoxPrompts boxes;
    for (const auto& c : cases) {
        whenModal<QMessageBox>([](QMessageBox* box) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
        });
        platform::Prompt prompt{"Delete Channels", "Would you like to delete the current channels?",
                                c.buttons, platform::Icon::Question, c.named};
        EXPECT_EQ(boxes.ask(prompt), c.expected) << platform::buttonsName(c.buttons);
    }
}

TEST(MessageBoxPrompts, TextsAreWindows1252AndShownAsPlainText) {
    platform::MessageBoxPrompts boxes;
    QString text, title;
    clickWhenUp(QMessageBox::Ok, &text, &title);
    boxes.ask({"Bearing \xB0", "<b>North</b> 45\xB0", Buttons::Ok, platform::Icon::Error});
    EXPECT_EQ(title, QString::fromUtf8("Bearing \xC2\xB0"));
    EXPECT_EQ(text, QString::fromUtf8("<b>North</b> 45\xC2\xB0"));
}

// With nobody to see them, prompts get their safe default at once and file dialogs are
// cancelled; nothing modal opens (a box that did would be clicked "Yes"/"Open" below).
TEST(MessageBoxPrompts, UnseenPromptsTakeTheSafeDefaultWithoutABox) {
    platform::MessageBoxPrompts boxes;
    boxes.Unseen = true;
    platform::DialogFileChooser dialogs;
    dialogs.Unseen = true;
    bool opened = false;
    auto* watch = new QTimer;
    QObject::connect(watch, &QTimer::timeout, watch, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened = true;
            w->close();
        }
    });
    watch->start(1);
    const struct {
        Buttons buttons;
        Answer expected;
    } cases[] = {{Buttons::Ok, Answer::Ok},
                 {Buttons::YesNo, Answer::No},
                 {Buttons::RetryCancel, Answer::Cancel},
                 {Buttons::AbortRetryIgnore, Answer::Abort}};
    for (const auto& c : cases)
        EXPECT_EQ(boxes.ask({"DF Response Error", "try again?", c.buttons}), c.expected);
    platform::FileRequest request;
    request.caption = QStringLiteral("Open Playback File");
    EXPECT_EQ(dialogs.choose(request), std::nullopt);
    QApplication::processEvents();
    EXPECT_FALSE(opened);
    delete watch;
}

TEST(MessageBoxPrompts, AskedFromAWorkerTheBoxRunsOnTheUiThread) {
    platform::MessageBoxPrompts boxes;
    clickWhenUp(QMessageBox::Retry);
    Answer got = Answer::Ok;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        got = boxes.ask({"Modem Error", "BUSY", Buttons::RetryCancel, platform::Icon::None});
        done = true;
    });
    while (!done)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_EQ(got, Answer::Retry);
}

TEST(DialogFileChooser, SaveAddsTheDefaultExtensionAndCancelGivesNothing) {
    QTemporaryDir dir;
    platform::DialogFileChooser dialogs;
    platform::FileRequest save;
    save.kind = platform::FileRequest::Kind::SaveFile;
    save.caption = "Save Map";
    save.startFolder = dir.path();
    save.filter = "Map Files (*.map)|*.map";
    save.defaultExtension = ".map";
    QStringList filters;
    whenModal<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters();
        d->selectFile(dir.filePath("north"));
        static_cast<QDialog*>(d)->accept(); // QFileDialog makes it protected
    });
    EXPECT_EQ(dialogs.choose(save), dir.filePath("north.map"));
    EXPECT_EQ(filters, QStringList{"Map Files (*.map)"});

    platform::FileRequest open;
    open.caption = "Select Log File";
    open.startFolder = dir.path();
    whenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(dialogs.choose(open), std::nullopt);
}

// A box opens over the window that raised it: a tool window above the main window (a box over
// the main window would open behind the tool window, modal and unseen), the modal dialog that
// is up when nobody says, and the main window otherwise. File dialogs likewise.
TEST(MessageBoxPrompts, BoxesOpenOverTheWindowThatRaisedThem) {
    QWidget mainWindow;
    mainWindow.show();
    QWidget tool(&mainWindow, Qt::Tool);
    tool.show();
    QDialog modal(&mainWindow);
    platform::MessageBoxPrompts boxes(&mainWindow);
    platform::DialogFileChooser dialogs(&mainWindow);
    mainWindow.activateWindow();

    struct Case {
        const char* what;
        QObject* owner;
        bool underModal;
        QWidget* expected;
    };
    QLineEdit insideTool(&tool);
    const Case cases[] = {
        {"tool window", &tool, false, &tool},
        {"a box inside the tool window", &insideTool, false, &tool},
        {"no owner", nullptr, false, &mainWindow},
        {"no owner while a modal dialog is up", nullptr, true, &modal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* boxParent = nullptr;
        QWidget* fileParent = nullptr;
        auto ask = [&] {
            whenModal<QMessageBox>([&](QMessageBox* box) {
                boxParent = box->parentWidget();
                box->button(QMessageBox::Ok)->click();
            });
            platform::Prompt prompt{"Latitude Error",
                                    "Entered latitude is greater than 90 degrees."};
            prompt.owner = c.owner;
            boxes.ask(prompt);
            whenModal<QFileDialog>([&](QFileDialog* d) {
                fileParent = d->parentWidget();
                d->reject();
            });
            platform::FileRequest open;
            open.caption = "Open";
            open.owner = c.owner;
            dialogs.choose(open);
        };
        if (c.underModal) {
            QTimer::singleShot(0, &modal, [&] {
                ask();
                modal.reject();
            });
            modal.exec();
        } else {
            ask();
        }
        EXPECT_EQ(boxParent, c.expected);
        EXPECT_EQ(fileParent, c.expected);
    }
}
