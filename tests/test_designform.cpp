// The designer window: its controls and menus, sizing, showing and closing, the folder lists, the
// whole-design commands and the tools menu.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

#include "base/AtomicWrite.h"
#include "base/TextFile.h"
#include "core/RunNames.h"
#include "core/ReportLog.h"
#include "core/SetupData.h"
#include "designer/CommandHelpers.h"
#include "designer/DesignForm.h"
#include "distrib/Signing.h"
#include "installer/ReadmeForm.h"
#include "installer/SetupMainForm.h"
#include "platform/Process.h"
#include "support/InstallerWindows.h"
#include "widgets/AboutCommForm.h"

namespace {

// Tests use this both to write design files and as the expected bytes of a saved one. It therefore
// shows which lines were saved and does not check the file format on its own.
QByteArray Image(const QStringList& setup, const QStringList& list) { return JoinTextLines(BuildSetupImage(setup, list)); }

QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

void PressKey(QWidget* w, int key) {
  // The events go straight to the widget, so it needs no focus, and its handlers have run by the
  // time this returns.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

void DoubleClick(QWidget* w, QPoint at) {
  // The point is in the coordinates of w. For a list, pass its viewport, since that is the widget
  // which receives the mouse events of the items.
  const QPointF local(at), global(w->mapToGlobal(at));
  // Qt delivers a double-click as press, release, double-click, release. The whole sequence is
  // sent so that a handler for any of these steps sees what it would see from a real mouse.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    // The held buttons describe the state after the event, so a release reports none while a press
    // or double-click reports the left one.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, global, Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }
}

// The menu an action sits in (nullptr for an entry of the menu bar itself).
QMenu* MenuOf(const QAction* action) {
  // An action can also be attached to the window itself, which keeps its shortcut working, so
  // objects other than menus are passed over. The menu bar is not a QMenu either, which is why its
  // own entries end at nullptr.
  for (QObject* o : action->associatedObjects())
    if (auto* menu = qobject_cast<QMenu*>(o)) return menu;
  return nullptr;
}

}  // namespace

class DesignFormTest : public InstallerWindowsTest {
 protected:
  void SetUp() override {
    InstallerWindowsTest::SetUp();
    // An alias for the global designer window, not a second one and not owned here. It has not
    // been shown at this point, so no design file has been read through it.
    form = DesignForm;
  }
  // The one path every launch opened, or empty.
  QStringList opened() const {
    QStringList paths;
    // One entry per launch, in launch order: "xdg-open" with "/a/b" gives "/a/b". The argument
    // list must not be empty, as last() needs an element.
    for (const LaunchRequest& r : launches) paths << r.argv.last();
    return paths;
  }
  TDesignForm* form = nullptr;
};

// Every control and menu item: caption, hint, shortcut, check mark, bold face and the separator
// after it.
TEST_F(DesignFormTest, ControlsAndMenusAsTheAuthorSeesThem) {
  enum Check { None, Unchecked, Checked };
  const struct Row {
    const char* name;
    const char* caption;
    const char* hint = "";
    const char* menu = "";  // for menu items: the menu's title ("" for the menu bar itself)
    const char* shortcut = "";
    Check check = None;
    bool bold = false;
    bool separatorAfter = false;
  } rows[] = {
      {"DirectoryListBox1", ""},
      {"FileListBox1", "", "Available file list"},
      {"IniMemo1", "", "Setup data"},
      {"OutputListLabel1", "  [Output list \\/] ", "", "", "", None, true},
      {"SetDataLabel1", "  [Setup Data /\\ ] ", "", "", "", None, true},
      {"RadioGroup1", "Do what char", "Do what = first char in Output list"},
      {"MonListBox1", "", "Output file & directory list"},
      {"SaveAllButton1", "Save &All", "Save All design", "", "", None, true},
      {"ReplaceButton1", "Replace ^"},
      {"AddButton1", "Add ^"},
      {"DelButton1", "Delete ^"},
      {"AutoMakeButton1", "Auto &Make", "Auto Create Setup Design", "", "", None, true},
      {"CreateZIPButton1", "> ZIP", "Create ZIP distribution", "", "", None, true},
      {"Zip2ExeButton1", "Zip >Exe", "Create EXE from ZIP", "", "", None, true},
      {"CloseButton1", "&Close", "", "", "", None, true},
      {"Edit1", "", "Edit line"},
      {"DoWhatLabel1", " Welcome !"},
      {"DesignTestGroupBox1", "DesignTest"},
      {"LoadButton1", "&LoadConf"},
      {"SaveAsButton1", "Save As"},
      {"ClearAllButton1", "Clear All >"},
      {"CheckSizeButton1", "CheckSize"},
      {"OrderButton", "Order"},
      {"MakeDisksButton", "Make disks", "Make (multiple) distribution disks"},
      {"ImportButton1", "Import >"},
      {"EditLogoPictureButton1", "Edit &Logo"},
      {"EditReadmeButton1", "&Ed.Rdme"},
      {"LoadFromButton1", "Load From"},
      {"ListBox1", ""},
      {"mAutoMake1", "Auto &Make", "", "&Project"},
      {"mNew1", "&New (clear ALL !)", "", "&Project"},
      {"mLoadFrom1", "&Load from...", "", "&Project"},
      {"mSaveAll1", "&Save All", "", "&Project"},
      {"mSaveAs1", "Save &As...", "", "&Project"},
      {"mNewOtherDesign1", "Edit (other) Design...", "", "&Project", "", None, false, true},
      {"mCheckSize1", "Chec&k Space needed", "", "&Project", "F4", None, false, true},
      {"mCloseTest1", "Close && Test setup", "", "&Project"},
      {"mClose1", "&Close", "", "&Project"},
      {"mAutoMakeWithSubdir1", "[&Auto Make] with subdir.", "", "&Options", "", Checked},
      {"mCreateZIPWithSubdir1", "[ > ZIP ] create with subdir.", "", "&Options", "", Checked},
      {"mEditReadme1", "&Edit Readme/ License file", "", "&Edit"},
      {"mEditLogoPicture1", "Edit &Logo picture", "", "&Edit"},
      {"mSetFormColor1", "Set Form Color...", "", "&Edit", "", None, false, true},
      {"mNewOutputList1", "New (clear !) &Output list", "", "&Edit"},
      {"mAutoMakeOutputList1", "Auto Make Output list only", "", "&Edit", "", None, false, true},
      {"mImportList1", "&Import design List (*.Lst)...", "", "&Edit"},
      {"mExportOutputList1", "Export design to Setdata.Lst...", "", "&Edit"},
      {"mCreateZIPout1", "Create &ZIP output...", "", "&Distribute"},
      {"mCreateEXE1", "Create &EXE from ZIP...", "", "&Distribute"},
      {"mCreateOutDisk123", "Create &Output Disk1,2, 3,", "", "&Distribute", "", None, false, true},
      {"mSignDistributions1", "&Sign distributions with my key", "", "&Distribute", "", Unchecked},
      {"mOpenSetOut1", "Open &Set_Out", "", "Open Di&rectory"},
      {"mOpenWorkDev1", "Open &Work/ Develop.", "", "Open Di&rectory"},
      {"mOpenTarget1", "Open Def_Path (Target)", "", "Open Di&rectory"},
      {"mHelp1", "&Help [F1]", "", "", "F1"},
      {"mAbout1", "&About", "", ""},
  };
  EXPECT_EQ(form->windowTitle(), "Korvex Design editor");
  EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(form->font().family(), "Tahoma");
  EXPECT_EQ(form->font().pixelSize(), 11);

  QSet<QString> named;
  int separators = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    named << r.name;
    QObject* object = form->findChild<QObject*>(r.name);
    ASSERT_NE(object, nullptr);
    if (auto* action = qobject_cast<QAction*>(object)) {
      EXPECT_EQ(action->text(), r.caption);
      EXPECT_EQ(action->shortcut().toString(), r.shortcut);
      EXPECT_EQ(action->isCheckable(), r.check != None);
      EXPECT_EQ(action->isChecked(), r.check == Checked);
      QMenu* menu = MenuOf(action);
      EXPECT_EQ(menu ? menu->title() : QString(), r.menu);
      QList<QAction*> siblings = menu ? menu->actions() : form->MainMenu1->actions();
      const qsizetype at = siblings.indexOf(action);
      ASSERT_GE(at, 0);
      const bool separator = at + 1 < siblings.size() && siblings[at + 1]->isSeparator();
      EXPECT_EQ(separator, r.separatorAfter);
      separators += r.separatorAfter;
      // Shortcuts work while the window has the focus anywhere.
      if (*r.shortcut) {
        EXPECT_TRUE(form->actions().contains(action));
      }
      continue;
    }
    auto* widget = qobject_cast<QWidget*>(object);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->toolTip(), r.hint);
    EXPECT_EQ(widget->font().bold(), r.bold);
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
      EXPECT_EQ(b->text(), r.caption);
    }
    if (auto* l = qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(l->text(), r.caption);
    }
    if (auto* g = qobject_cast<QGroupBox*>(widget)) {
      EXPECT_EQ(g->title(), r.caption);
    }
  }
  // Nothing besides: no other button, no other separator.
  for (QPushButton* b : form->findChildren<QPushButton*>()) EXPECT_TRUE(named.contains(b->objectName())) << qPrintable(b->objectName());
  int shownSeparators = 0;
  for (QMenu* menu : form->MainMenu1->findChildren<QMenu*>())
    for (QAction* a : menu->actions()) shownSeparators += a->isSeparator();
  EXPECT_EQ(shownSeparators, separators);
  QStringList bar;
  for (QAction* a : form->MainMenu1->actions()) bar << a->text();
  EXPECT_EQ(bar, (QStringList{"&Project", "&Options", "&Edit", "&Distribute", "Open Di&rectory", "&Help [F1]", "&About"}));

  // The details of single controls.
  EXPECT_EQ(form->RadioButtons1->buttons().size(), 12);
  EXPECT_EQ(form->RadioButtons1->button(4)->text(), "+ Copy &&icon");
  EXPECT_EQ(form->RadioButtons1->checkedId(), -1);
  EXPECT_EQ(form->FileListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(form->MonListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(form->IniMemo1->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(form->IniMemo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form->DoWhatLabel1->font().pixelSize(), 12);
  EXPECT_TRUE(form->DesignTestGroupBox1->isHidden());
  EXPECT_EQ(form->design.OutputList(), (QStringList{"+SETUP.EXE", "-SETDATA.EZZ"}));
  EXPECT_EQ(BuiltInOutputList(), form->design.OutputList());
  EXPECT_EQ(form->design.SetupLines(), BuiltInSetupLines());
}

// Keyboard users reach the lists and the edit line by Tab in the order they are laid out, and
// screen readers name every list and field.
TEST_F(DesignFormTest, ListsAndEditLineAreNamedAndReachedByTab) {
  for (QWidget* w : std::initializer_list<QWidget*>{form->DirectoryListBox1, form->FileListBox1, form->IniMemo1,
                                                   form->RadioGroup1, form->MonListBox1, form->Edit1})
    EXPECT_FALSE(w->accessibleName().isEmpty()) << qPrintable(w->objectName());
  QList<QWidget*> order;
  // The focus chain is a ring that also holds widgets Tab does not stop at. The walk goes round
  // once, until it is back at the folder list, and filters on the way.
  QWidget* w = form->DirectoryListBox1;
  do {
    // isVisibleTo asks whether the widget would show if the form did, so the test works without
    // showing the window. Widgets hidden on purpose are left out.
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(form) && !order.contains(w)) order << w;
    w = w->nextInFocusChain();
  } while (w != form->DirectoryListBox1);
  const qsizetype folders = order.indexOf(form->DirectoryListBox1), files = order.indexOf(form->FileListBox1),
                  output = order.indexOf(form->MonListBox1), edit = order.indexOf(form->Edit1);
  // indexOf gives -1 for a widget that was not reached. Starting from exactly 0 and demanding a
  // strict rise after it therefore proves that all four are in the chain, not just their order.
  EXPECT_EQ(folders, 0);
  EXPECT_LT(folders, files);
  EXPECT_LT(files, output);
  EXPECT_LT(output, edit);
  // Tab leaves the memo instead of typing a tab into the setup lines.
  EXPECT_TRUE(form->IniMemo1->tabChangesFocus());
}

// A line too long for the output list is cut in its middle, so its file name stays in view, and
// hovering it shows the whole line.
TEST_F(DesignFormTest, LongOutputLinesKeepTheirEndInViewAndShowWholeOnHover) {
  const QString longLine = "-" + QString("very long folder name\\").repeated(12) + "readme.txt";
  form->design.SetOutputList({"+SETUP.EXE", longLine});
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  QListWidget* list = form->MonListBox1;
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
  const QRect line = list->visualItemRect(list->item(1));
  // As wide as the list, with no scrolling to the side: the line is elided to fit.
  ASSERT_LT(line.width(), list->fontMetrics().horizontalAdvance(longLine));
  EXPECT_GE(line.right(), list->viewport()->width() - 8);
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  QHelpEvent hover(QEvent::ToolTip, line.center(), list->viewport()->mapToGlobal(line.center()));
  QApplication::sendEvent(list->viewport(), &hover);
  EXPECT_EQ(QToolTip::text(), longLine);
  QToolTip::hideText();
}

TEST_F(DesignFormTest, CreationSizesTheWindowForTheScreen) {
  // Half the screen, at most 700, when the window is narrower; else the status line's edge + 22.
  EXPECT_EQ(DesignClientWidth(1024, 680, 658), 680);
  // Half of 1600 is 800, cut to 700, and that is wider than 680. Half of 1024 is only 512, so
  // there the edge 658 + 22 gives 680. Half of 1000 is 500, which wins over a width of 400.
  EXPECT_EQ(DesignClientWidth(1600, 680, 658), 700);
  EXPECT_EQ(DesignClientWidth(2400, 680, 658), 700);
  EXPECT_EQ(DesignClientWidth(1000, 400, 658), 500);

  const struct {
    int screen, client;
  } cases[] = {{1024, 680}, {1600, 700}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    // Each case gets a new form, because the result depends on the width the form has before
    // fitting. The design is declared first so that it outlives the form that was given it.
    Design freshDesign;
    TDesignForm fresh(state, freshDesign);
    fresh.FitToScreen(c.screen);
    QWidget* client = fresh.clientArea();
    EXPECT_EQ(client->width(), c.client);
    const QRect status = fresh.DoWhatLabel1->geometry();
    // x + width is the first pixel past the label, one more than QRect::right() would give, so the
    // margin is exactly 22.
    EXPECT_EQ(status.x() + status.width() + 22, c.client);
    EXPECT_EQ(client->height(), status.y() + status.height() + 16);
    EXPECT_EQ(fresh.IniMemo1->width(), c.client - fresh.DirectoryListBox1->width() - 42);
    // The test panel lies below the status line: only its top edge shows.
    EXPECT_GT(fresh.DesignTestGroupBox1->y(), status.y() + status.height());
    EXPECT_LT(fresh.DesignTestGroupBox1->y(), client->height());
  }
}

TEST_F(DesignFormTest, ResizingKeepsTheRightColumnToTheWidth) {
  form->show();
  // The widths go from narrower to wider than the two sizes of the creation test, so the column
  // has to shrink as well as grow.
  for (int width : {560, 700, 1000}) {
    SCOPED_TRACE(width);
    form->resize(width, form->height());
    QApplication::processEvents();
    // The sums below start from the client width, so they mean something only if it really took
    // the requested value.
    ASSERT_EQ(form->clientArea()->width(), width);
    const DesignWidths w = DesignFormWidths(width, form->DirectoryListBox1->width(), form->RadioGroup1->width());
    EXPECT_EQ(w.memo, width - form->DirectoryListBox1->width() - 42);
    EXPECT_EQ(form->IniMemo1->width(), w.memo);
    EXPECT_EQ(form->MonListBox1->width(), w.memo - form->RadioGroup1->width() - 3);
    EXPECT_EQ(form->Edit1->width(), w.memo);
    EXPECT_EQ(form->DoWhatLabel1->width(), w.memo - 1);
    // Nothing sticks out of the window.
    for (QWidget* c : {(QWidget*)form->CloseButton1, (QWidget*)form->MonListBox1, (QWidget*)form->IniMemo1})
      EXPECT_LE(c->geometry().right(), width) << qPrintable(c->objectName());
  }
}

TEST_F(DesignFormTest, ShowingLoadsTheDesignOrWritesTheDefault) {
  // The first showing must find no file, otherwise it would load that one and the writing of the
  // default would go untested.
  ASSERT_FALSE(QFile::exists(path("setdata.ezz")));
  form->show();
  EXPECT_EQ(readFile("setdata.ezz"), Image(BuiltInSetupLines(), BuiltInOutputList()));
  EXPECT_EQ(form->DoWhatLabel1->text(), "Out.lines: 2");
  form->hide();

  // Each showing reads the file again, dropping what was not saved.
  writeFile("setdata.ezz", Image(BuiltInSetupLines(), {"+SETUP.EXE", "-SETDATA.EZZ", "-a.txt"}));
  // This line exists in memory only. It must be gone after the next showing, which proves that the
  // file was read and not just the window redisplayed.
  form->design.AppendOutputLine("-unsaved");
  form->show();
  EXPECT_EQ(form->design.OutputList(), (QStringList{"+SETUP.EXE", "-SETDATA.EZZ", "-a.txt"}));
  EXPECT_EQ(form->DoWhatLabel1->text(), "Out.lines: 3");
  EXPECT_TRUE(dlg.shown.empty());
}

TEST_F(DesignFormTest, ClosingGivesItsResultAndReturnsToTheWorkFolder) {
  QDir().mkpath(path("elsewhere"));
  // The result is what the installer window decides by: mrCancel ends the program, while mrOk lets
  // it go on with the saved design. Only "Close && Test setup" may give mrOk.
  const struct {
    const char* what;
    std::function<void()> close;
    int result;
  } cases[] = {
      {"Close button", [&] { form->CloseButton1->click(); }, mrCancel},
      {"Close menu", [&] { form->mClose1->trigger(); }, mrCancel},
      {"close box", [&] { form->close(); }, mrCancel},
      {"Close && Test setup", [&] { form->mCloseTest1->trigger(); }, mrOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form->show();
    // Moved away after the window is shown, so the return to the work folder can only come from
    // the closing.
    ASSERT_TRUE(QDir::setCurrent(path("elsewhere")));
    c.close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), c.result);
    EXPECT_EQ(QDir::currentPath(), path());
  }
  // Esc does not close the window (and so does not end the program).
  form->show();
  // Qt dialogs reject themselves on Esc by default, so the window has to hold this key back.
  PressKey(form, Qt::Key_Escape);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(DesignFormTest, FolderListsBrowseAndMakeTheFolderCurrent) {
  // At creation the lists show the current directory, the sandbox root.
  EXPECT_EQ(form->ShownFolder(), path());
  const QStringList names{"plain.txt",  "with blank.txt", "quote'and\"dq.txt", "$HOME%PATH%.txt", "[x](y){z}.txt",
                          "-leading.txt", "back\\slash.txt", "line\nbreak.txt", "Caf\u00e9.txt"};
  for (const QString& n : names) writeFile("app/" + n, "x");
  writeFile("app/.hidden", "x");
  QDir().mkpath(path("app/sub dir"));
  QDir().mkpath(path("app/.git"));
  ASSERT_EQ(mkfifo(QFile::encodeName(path("app/pipe")).constData(), 0644), 0);
  QFile::link(path("app/nowhere"), path("app/dangling"));
  // A name that is not UTF-8 is listed as the text the design keeps for its bytes. (Qt does not
  // see it, so the test removes it itself.)
  const QByteArray raw = QFile::encodeName(path("app/")) + "bad\xe9.txt";
  FILE* f = fopen(raw.constData(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  struct Unlink {
    const QByteArray& name;
    ~Unlink() { ::unlink(name.constData()); }
  } unlinkLater{raw};

  form->ShowFolder(path("app"));
  EXPECT_EQ(form->ShownFolder(), path("app"));
  EXPECT_EQ(QDir::currentPath(), path("app"));
  QStringList expected = names;
  expected << DecodeText("bad\xe9.txt");
  expected.sort(Qt::CaseInsensitive);
  EXPECT_EQ(Texts(form->FileListBox1), expected);

  // The folder list: the path from the root down, then the sub-folders; each item knows its folder.
  const QStringList parts = path("app").split('/', Qt::SkipEmptyParts);
  QStringList folders{"/"};
  folders << parts << "sub dir";
  EXPECT_EQ(Texts(form->DirectoryListBox1), folders);
  EXPECT_EQ(form->DirectoryListBox1->currentItem()->text(), "app");

  // Double-click or Enter on an item shows that folder.
  form->show();
  QListWidget* list = form->DirectoryListBox1;
  list->scrollToBottom();
  DoubleClick(list->viewport(), list->visualItemRect(list->item(list->count() - 1)).center());
  QApplication::processEvents();
  EXPECT_EQ(form->ShownFolder(), path("app/sub dir"));
  EXPECT_EQ(QDir::currentPath(), path("app/sub dir"));
  EXPECT_EQ(form->FileListBox1->count(), 0);
  form->DirectoryListBox1->setCurrentRow(form->DirectoryListBox1->count() - 2);  // "app"
  PressKey(form->DirectoryListBox1, Qt::Key_Return);
  EXPECT_EQ(form->ShownFolder(), path("app"));

  // A folder that cannot be entered is refused and the lists stay.
  dlg.answer(mrOk);
  form->ShowFolder(path("missing"));
  EXPECT_EQ(dlg.last().kind, "MessageBox");
  EXPECT_TRUE(dlg.last().text.contains(path("missing")));
  EXPECT_EQ(form->ShownFolder(), path("app"));
  EXPECT_EQ(Texts(form->FileListBox1), expected);

  // Reading again finds new files and drops the selection.
  form->FileListBox1->item(0)->setSelected(true);
  form->FileListBox1->item(1)->setSelected(true);
  writeFile("app/new.txt", "x");
  form->FormActivate();
  EXPECT_TRUE(Texts(form->FileListBox1).contains("new.txt"));
  EXPECT_TRUE(form->FileListBox1->selectedItems().isEmpty());
}

// Folders and files whose names are Latin-1 bytes (not UTF-8) are listed, entered and taken into
// the design by those very bytes: the folder shown is the one on the disk, a file's line names it.
TEST_F(DesignFormTest, NamesThatAreNotUtf8AreListedAndTakenByTheirBytes) {
  const QByteArray app = QFile::encodeName(path("app"));
  ASSERT_EQ(::mkdir(app.constData(), 0755), 0);
  ASSERT_EQ(::mkdir((app + "/Ordner \xc4rger").constData(), 0755), 0);
  for (const QByteArray& file : {app + "/Ordner \xc4rger/Caf\xe9.txt", app + "/Ordner \xc4rger/\xc1\xa9 mark.txt"}) {
    FILE* f = fopen(file.constData(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  form->ShowFolder(path("app"));
  const QString folder = DecodeText("Ordner \xc4rger");
  ASSERT_TRUE(Texts(form->DirectoryListBox1).contains(folder)) << Texts(form->DirectoryListBox1).join('|').toStdString();
  const QListWidgetItem* item = form->DirectoryListBox1->item(form->DirectoryListBox1->count() - 1);
  ASSERT_EQ(item->text(), folder);
  form->ShowFolder(item->data(Qt::UserRole).toString());
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(QByteArray(here), app + "/Ordner \xc4rger");
  EXPECT_EQ(form->ShownFolder(), path("app/") + folder);
  EXPECT_EQ(Texts(form->FileListBox1), (QStringList{DecodeText("Caf\xe9.txt"), DecodeText("\xc1\xa9 mark.txt")}));

  // A click proposes the file's line; added, the line's bytes are the name's.
  for (int row = 0; row < form->FileListBox1->count(); ++row) {
    form->FileListBox1->clearSelection();
    form->FileListBox1->item(row)->setSelected(true);
    form->FileListBox1Click();
    form->AddButton1Click();
  }
  EXPECT_TRUE(form->design.OutputList().contains("-" + DecodeText("Caf\xe9.txt")));
  QByteArrayList lines;
  for (const QString& line : form->design.OutputList()) lines << EncodeText(line);
  EXPECT_TRUE(lines.contains("-Caf\xe9.txt"));
  EXPECT_TRUE(lines.contains("-\xc1\xa9 mark.txt"));
}

// A report log observer that notes whether the work file was there when the log was cleared.
struct ClearWatch : ReportLogObserver {
  // An absolute path, since the tests change the current directory.
  QString file;
  // One entry per clearing, so the vector shows both how often the log was cleared and what was on
  // disk each time.
  std::vector<bool> fileThereAtClear;
  void ReportLinesAdded(const QStringList&) override {}
  void ReportCleared() override { fileThereAtClear.push_back(QFile::exists(file)); }
  void ReportReplaced(const QStringList&) override {}
  void ReportShowRequested() override {}
};

TEST_F(DesignFormTest, SaveAllClearsTheLogThenSavesByUserOnlySavesByCode) {
  ClearWatch watch;
  watch.file = path("setdata.ezz");
  // The observer is a local variable, so the log must be given back its previous one before the
  // test is over.
  ReportLogObserver* previous = reportLog().observer();
  reportLog().setObserver(&watch);

  // By code: saved, the log kept.
  Report("earlier run");
  form->design.AppendOutputLine("-a.txt");
  // A save by code writes the list as it stands. The marks for missing files that the user's save
  // adds below are not there.
  form->SaveAllButton1Click(Sender::Code);
  EXPECT_TRUE(watch.fileThereAtClear.empty());
  EXPECT_EQ(ReportLines(), QStringList{"earlier run"});
  EXPECT_EQ(readFile("setdata.ezz"), Image(BuiltInSetupLines(), {"+SETUP.EXE", "-SETDATA.EZZ", "-a.txt"}));

  // By the user, from another current directory: back in the work folder, log cleared before the
  // save, status line says what was saved.
  QFile::remove(path("setdata.ezz"));
  QDir().mkpath(path("elsewhere"));
  ASSERT_TRUE(QDir::setCurrent(path("elsewhere")));
  form->SaveAllButton1->click();
  EXPECT_EQ(watch.fileThereAtClear, std::vector<bool>{false});
  EXPECT_FALSE(ReportLines().contains("earlier run"));
  EXPECT_EQ(QDir::currentPath(), path());
  // What was saved is the list as ordered and checked: the missing files carry their mark.
  EXPECT_EQ(form->design.OutputList(), (QStringList{"+SETUP.EXE, ??", "-SETDATA.EZZ, ??", "-a.txt, ??"}));
  // The expected bytes come from the design as it is after the save, so the marks must be in the
  // file and in memory alike.
  EXPECT_EQ(readFile("setdata.ezz"), Image(form->design.SetupLines(), form->design.OutputList()));
  EXPECT_EQ(form->DoWhatLabel1->text(), "Saved lines: 3");
  EXPECT_FALSE(QFile::exists(path("elsewhere/setdata.ezz")));
  reportLog().setObserver(previous);
}

TEST_F(DesignFormTest, SaveAsCopiesTheSavedDesign) {
  // Showing once writes the default design, so the file and the memory start out equal.
  form->show();
  form->hide();
  QStringList lines = form->design.SetupLines();
  WriteKey(lines, "ApplicName", "Edited");
  // The change is made in memory only. Finding it in both files afterwards proves that the command
  // saves first and then copies.
  form->design.SetSetupLines(lines);
  // The target exists already with other contents and must be replaced without a question, since
  // only the file dialog is expected.
  writeFile("out/copy.ezz", "old");
  dlg.answer(Answer::Text(path("out/copy.ezz")));
  form->mSaveAs1->trigger();
  ASSERT_EQ(dlg.shown.size(), 1u);
  const FileDialogRequest& r = dlg.last().file;
  EXPECT_EQ(dlg.last().kind, "SaveFile");
  EXPECT_EQ(r.dir, path());
  EXPECT_EQ(r.fileName, "New.ezz");
  EXPECT_EQ(r.filter, "ZIP files (*.zip)|*.zip|Setup Projects (*.ezz)|*.ezz|List files (*.lst)|*.lst|All files (*.*)|*.*");
  EXPECT_EQ(r.filterIndex, 2);
  EXPECT_TRUE(r.mustExist);
  EXPECT_FALSE(r.confirmOverwrite);
  const QByteArray saved = readFile("setdata.ezz");
  EXPECT_TRUE(saved.contains("ApplicName=Edited"));
  EXPECT_EQ(readFile("out/copy.ezz"), saved);
  EXPECT_EQ(QDir::currentPath(), path());

  // Cancelled: nothing changes. The work file itself: nothing to copy, nothing to say.
  const size_t before = dlg.shown.size();
  dlg.answer(Answer::Cancel());
  form->SaveAsButton1->click();
  dlg.answer(Answer::Text(path("setdata.ezz")));
  form->SaveAsButton1Click();
  EXPECT_EQ(dlg.shown.size(), before + 2);
  EXPECT_EQ(dlg.last().kind, "SaveFile");

  // A copy that fails is reported (here the chosen name is a folder).
  QDir().mkpath(path("out/folder.ezz"));
  dlg.answer(Answer::Text(path("out/folder.ezz")));
  // Closes the error box. It is queued behind the file name because the dialogs take their answers
  // in that order.
  dlg.answer(mrOk);
  form->SaveAsButton1Click();
  EXPECT_EQ(dlg.last().kind, "MessageBox");
  EXPECT_TRUE(dlg.last().text.contains("ERROR file copy")) << qPrintable(dlg.last().text);
  EXPECT_TRUE(dlg.last().text.contains(path("out/folder.ezz")));
}

TEST_F(DesignFormTest, LoadFromReplacesTheWorkFileOrLeavesItWhole) {
  form->show();
  form->hide();
  QStringList other = BuiltInSetupLines();
  WriteKey(other, "ApplicName", "Other");
  writeFile("designs/other.ezz", Image(other, {"+SETUP.EXE", "-SETDATA.EZZ", "-other.txt"}));
  dlg.answer(Answer::Text(path("designs/other.ezz")));
  ASSERT_TRUE(QDir::setCurrent(path("designs")));
  form->mLoadFrom1->trigger();
  const FileDialogRequest& r = dlg.shown.front().file;
  EXPECT_EQ(dlg.shown.front().kind, "OpenFile");
  EXPECT_EQ(r.dir, path());
  EXPECT_TRUE(r.fileName.isEmpty());
  EXPECT_EQ(r.filter, "Setup Projects (*.ezz)|*.ezz|List files (*.lst)|*.lst|All files (*.*)|*.*|ZIP files (*.zip)|*.zip");
  EXPECT_EQ(r.filterIndex, 1);
  EXPECT_TRUE(r.mustExist);
  EXPECT_EQ(readFile("setdata.ezz"), readFile("designs/other.ezz"));
  EXPECT_EQ(state.AppName, "Other");
  EXPECT_EQ(form->design.OutputList().last(), "-other.txt");
  EXPECT_EQ(QDir::currentPath(), path());
  EXPECT_EQ(dlg.shown.size(), 1u);
  QDir dir(path());
  // What a copy beside the work file would leave: a temporary by the one name rule, or of old.
  const auto temporaries = [&dir] {
    QStringList left;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
      if (!AtomicWriteTargetName(name).isEmpty() || name.endsWith(".tmp")) left << name;
    return left;
  };
  EXPECT_EQ(temporaries(), QStringList());

  // The work file itself: just read again, replacing what was not saved.
  form->design.AppendOutputLine("-unsaved");
  dlg.answer(Answer::Text(path("setdata.ezz")));
  form->LoadFromButton1->click();
  EXPECT_EQ(form->design.OutputList().last(), "-other.txt");
  EXPECT_EQ(readFile("setdata.ezz"), readFile("designs/other.ezz"));

  // A copy that fails is reported and leaves both the work file and the design in memory as they
  // were: a source that cannot be read at all (a folder), and one that opens as a regular file and
  // then fails to read (which would leave a copied-over work file empty).
  QDir().mkpath(path("designs/folder.ezz"));
  for (const QString& source : {path("designs/folder.ezz"), QStringLiteral("/proc/self/mem")}) {
    SCOPED_TRACE(qPrintable(source));
    form->design.AppendOutputLine("-kept in memory");
    const QByteArray work = readFile("setdata.ezz");
    dlg.answer(Answer::Text(source));
    dlg.answer(mrOk);
    form->LoadFromButton1Click();
    EXPECT_EQ(readFile("setdata.ezz"), work);
    EXPECT_EQ(form->design.OutputList().last(), "-kept in memory");
    EXPECT_EQ(dlg.last().kind, "MessageBox");
    EXPECT_TRUE(dlg.last().text.contains("ERROR file copy")) << qPrintable(dlg.last().text);
    EXPECT_EQ(temporaries(), QStringList());
  }

  // Cancelled: nothing changes.
  const size_t shown = dlg.shown.size();
  dlg.answer(Answer::Cancel());
  form->LoadFromButton1Click();
  EXPECT_EQ(dlg.shown.size(), shown + 1);
  EXPECT_EQ(form->design.OutputList().last(), "-kept in memory");
}

TEST_F(DesignFormTest, NewAndNewOutputListResetWithoutTouchingFiles) {
  form->show();
  form->hide();
  // Both commands work in memory only, so these bytes must hold through both rounds until the user
  // saves.
  const QByteArray file = readFile("setdata.ezz");
  const struct {
    const char* what;
    QAction* action;
    bool setupReset;
  } cases[] = {{"New", form->mNew1, true}, {"New output list", form->mNewOutputList1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round dirties both halves of the design, the setup lines and the output list, so it can
    // be seen which of them a command resets.
    QStringList lines = form->design.SetupLines();
    WriteKey(lines, "ApplicName", "Changed");
    form->design.SetSetupLines(lines);
    form->design.AppendOutputLine("-extra");
    c.action->trigger();
    EXPECT_EQ(form->design.OutputList(), BuiltInOutputList());
    // Two truth values are compared: the changed name may survive exactly when the row says that
    // the setup lines are not reset. For "New" both sides are false, for "New output list" both
    // are true.
    EXPECT_EQ(ReadKey(form->design.SetupLines(), "ApplicName") == "Changed", !c.setupReset);
    EXPECT_EQ(readFile("setdata.ezz"), file);
  }
  EXPECT_TRUE(dlg.shown.empty());
}

TEST_F(DesignFormTest, LogoLineOnceAndTheBuiltInPictureWrittenOnce) {
  // An unusual size and a plain colour make the picture easy to recognise in the file written
  // below.
  QImage logo(12, 10, QImage::Format_RGB32);
  logo.fill(Qt::red);
  // The designer takes the picture to write from this hook, so the test can supply its own.
  form->hooks.CurrentLogo = [&] { return logo; };
  form->mEditLogoPicture1->trigger();
  EXPECT_EQ(form->design.OutputList(), (QStringList{"+SETUP.EXE", "-SETDATA.EZZ", "-SETLOGO.BMP"}));
  QImage written(path("setlogo.bmp"), "BMP");
  EXPECT_EQ(written.size(), logo.size());
  EXPECT_EQ(written.pixelColor(3, 3), QColor(Qt::red));
  EXPECT_EQ(opened(), QStringList{path("setlogo.bmp")});
  EXPECT_TRUE(Texts(form->FileListBox1).contains("setlogo.bmp"));

  // Pressed again: no second line; the author's picture is kept.
  writeFile("setlogo.bmp", "the author's picture");
  form->EditLogoPictureButton1->click();
  EXPECT_EQ(form->design.OutputList().count("-SETLOGO.BMP"), 1);
  EXPECT_EQ(readFile("setlogo.bmp"), "the author's picture");
  // The picture is opened at every press, also when there was nothing to add or write.
  EXPECT_EQ(opened().size(), 2);

  // Which lines count as the logo line.
  const struct {
    const char* line;
    bool added;
  } cases[] = {{"-setlogo.bmp", false}, {"-SetLogo.Bmp", false}, {"+SETLOGO.BMP", true}, {"-SETLOGO.BMP,Logo", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    form->design.SetOutputList({"+SETUP.EXE", c.line});
    form->EditLogoPictureButton1Click();
    EXPECT_EQ(form->design.OutputList().size(), c.added ? 3 : 2);
  }
  EXPECT_TRUE(dlg.shown.empty());
}

TEST_F(DesignFormTest, LogoInAnotherLetterCaseIsKept) {
  // On a file system that tells letter case apart, a plain lookup of "setlogo.bmp" would miss this
  // file and put a second logo next to it.
  writeFile("SETLOGO.BMP", "upper");
  form->hooks.CurrentLogo = [] { return QImage(4, 4, QImage::Format_RGB32); };
  form->EditLogoPictureButton1Click();
  EXPECT_EQ(readFile("SETLOGO.BMP"), "upper");
  EXPECT_FALSE(QFile::exists(path("setlogo.bmp")));
  EXPECT_EQ(opened(), QStringList{path("SETLOGO.BMP")});
}

TEST_F(DesignFormTest, FormColourFromTheColourDialog) {
  const struct {
    QColor color;
    const char* value;
  } values[] = {{QColor(0x8E, 0xD9, 0xF9), "$00F9D98E"}, {QColor(1, 2, 3), "$00030201"}, {QColor(Qt::white), "$00FFFFFF"}};
  // The value is written blue first and red last: red 8E, green D9, blue F9 becomes $00F9D98E. The
  // first two colours would show swapped bytes, which white cannot.
  for (const auto& v : values) EXPECT_EQ(FormColorValue(v.color), v.value);

  const QColor before = form->palette().color(QPalette::Window);
  const QString keyBefore = ReadKey(form->design.SetupLines(), "Form_Color");
  dlg.answer(Answer::Cancel());
  form->mSetFormColor1->trigger();  // cancelled
  ASSERT_EQ(dlg.last().kind, "Color");
  // The dialog starts from the window's present colour.
  EXPECT_EQ(dlg.last().text, before.name());
  // A copy and not a reference, because its second colour is picked again after another dialog has
  // been recorded.
  const QList<QColor> custom = dlg.last().customColors;
  ASSERT_EQ(custom.size(), 6);
  EXPECT_EQ(FormColorValue(custom[0]), "$00BBCCCC");
  EXPECT_EQ(FormColorValue(custom[5]), "$00D8E8FF");
  EXPECT_EQ(form->palette().color(QPalette::Window), before);
  EXPECT_EQ(ReadKey(form->design.SetupLines(), "Form_Color"), keyBefore);

  dlg.answer(Answer::PickColor(custom[1]));  // ColorB
  // One choice must reach two places, the Form_Color line of the setup data and the window's own
  // background, so that the author sees what will be saved.
  form->mSetFormColor1Click();
  EXPECT_EQ(ReadKey(form->design.SetupLines(), "Form_Color"), "$00F9D98E");
  EXPECT_EQ(form->palette().color(QPalette::Window), custom[1]);
}

TEST_F(DesignFormTest, OpenFoldersAndHelp) {
  // Help with no help file anywhere: nothing at all.
  form->mHelp1->trigger();
  EXPECT_TRUE(launches.empty());
  EXPECT_TRUE(dlg.shown.empty());
  // In capitals on purpose: the help file must be found whatever the letter case of its name.
  writeFile("SETGUIDE.CHM", "help");
  form->mHelp1Click();
  EXPECT_EQ(opened(), QStringList{path("SETGUIDE.CHM")});
  // Both help files exist now, and the one below SET_OUT must win over the one in the work folder.
  writeFile("home/SET_OUT/_SETUP HELP/setguide.chm", "help");
  form->mHelp1Click();
  EXPECT_EQ(opened().last(), path("home/SET_OUT/_SETUP HELP/setguide.chm"));

  launches.clear();
  form->mOpenSetOut1->trigger();
  form->mOpenWorkDev1->trigger();
  QStringList lines = form->design.SetupLines();
  // "<user>" stands for the home folder and the backslashes become slashes, so this opens
  // home/Apps/Demo.
  WriteKey(lines, "Def_Path", "<user>\\Apps\\Demo");
  form->design.SetSetupLines(lines);
  QDir().mkpath(path("home/Apps/Demo"));
  form->mOpenTarget1->trigger();
  // SET_OUT exists already, because the help file above was written below it.
  EXPECT_EQ(opened(), (QStringList{path("home/SET_OUT"), path(), path("home/Apps/Demo")}));
  EXPECT_TRUE(dlg.shown.empty());

  // A target that is not there yet: the open command's warning.
  WriteKey(lines, "Def_Path", "<user>\\Missing");
  form->design.SetSetupLines(lines);
  dlg.expect(box::kDocumentNotOpened);
  form->mOpenTarget1Click();
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_TRUE(dlg.last().text.startsWith("Unable to open or execute:"));
  EXPECT_TRUE(dlg.last().text.contains(path("home/Missing")));
}

// Notes whether a window is blocked by a modal one (it then takes no input at all).
struct BlockWatch : QObject {
  // Holds the latest state, not a history: a window that was blocked and then released counts as
  // free.
  bool blocked = false;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::WindowBlocked) blocked = true;
    if (e->type() == QEvent::WindowUnblocked) blocked = false;
    // The events are only watched, so they must go on to the window.
    return false;
  }
};

TEST_F(DesignFormTest, AboutShowsTheInformationPanelAgainAndTakesInput) {
  ClearReport();
  ASSERT_TRUE(AboutCommForm->Panel1->isHidden());
  BlockWatch watch;
  AboutCommForm->installEventFilter(&watch);
  // As the installer shows it: modal.
  form->setWindowModality(Qt::ApplicationModal);
  form->show();
  form->mAbout1->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(AboutCommForm->isVisible());
  EXPECT_FALSE(AboutCommForm->Panel1->isHidden());
  EXPECT_EQ(AboutCommForm->size(), QSize(600, 400));
  EXPECT_FALSE(AboutCommForm->isModal());
  EXPECT_FALSE(watch.blocked);
  EXPECT_TRUE(dlg.shown.empty());
  // After the designer has closed, the report window stands on its own again.
  form->CloseButton1Click();
  EXPECT_EQ(AboutCommForm->windowHandle()->transientParent(), nullptr);
  AboutCommForm->removeEventFilter(&watch);
}

TEST_F(DesignFormTest, ReadmeEditorAndOtherDesignThroughTheInstallerWindows) {
  // Runs in place of the user while the readme window is open. The memo must be editable only
  // during that time, as the same window also serves for plain reading.
  dlg.answer(Answer::Window([this](QWidget* window) {
    EXPECT_EQ(window, ReadmeForm);
    EXPECT_FALSE(ReadmeForm->Memo1->isReadOnly());
    // Written while the editor is open, so the file list can name it afterwards only if the
    // designer reads the folder again.
    writeFile("Readme.txt", "saved by the editor");
    return int(mrAbort);
  }));
  form->mEditReadme1->trigger();
  EXPECT_EQ(dlg.shown.size(), 1u);
  EXPECT_TRUE(ReadmeForm->Memo1->isReadOnly());
  EXPECT_TRUE(Texts(form->FileListBox1).contains("Readme.txt"));

  // Another design: the installer window's new-design command, here cancelled, ends the program.
  dlg.answer(Answer::Cancel());
  form->mNewOtherDesign1->trigger();
  EXPECT_EQ(dlg.last().kind, "BrowseFolder");
  // The designer passes this command on to the installer window, so it is that window's state
  // which tells that the program ends.
  EXPECT_TRUE(SetupMainForm->programEnding());
}

// With "Sign distributions" checked the EXE command needs the author's key: without one it stops
// at a box saying how a key is made, before it asks for an archive; with it the EXE is signed.
TEST_F(DesignFormTest, SigningDistributionsTakesTheAuthorsKey) {
  form->mSignDistributions1->trigger();
  ASSERT_TRUE(form->mSignDistributions1->isChecked());
  dlg.expect(box::kNotSigned);
  form->mCreateEXE1->trigger();
  ASSERT_EQ(dlg.shown.size(), 1u);
  EXPECT_EQ(dlg.last().name, box::kNotSigned);
  EXPECT_TRUE(dlg.last().text.contains("korvex key new")) << qPrintable(dlg.last().text);

  const NewKeyResult key = MakeKeyPair(DefaultSecretKeyFile());
  ASSERT_TRUE(key.made) << qPrintable(key.error);
  ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEX_BINARY_DIR "/sfx_tuni.stb"), path("sfx_tuni.stb")));
  writeFile("app/Setup.exe", "#!/bin/sh\n");
  QDir().mkpath(path("out"));
  QProcess zip;
  zip.setWorkingDirectory(path("app"));
  zip.start("zip", {"-q", path("out/app.zip"), "Setup.exe"});
  ASSERT_TRUE(zip.waitForFinished(30000));
  ASSERT_EQ(zip.exitCode(), 0);
  dlg.answer(Answer::Text(path("out/app.zip")));
  dlg.answer(question::kSfxCreated, mrNo);
  form->mCreateEXE1->trigger();
  QProcess verify;
  verify.start(path("out/App_setup.exe"), {"--sfx-verify"});
  ASSERT_TRUE(verify.waitForFinished(30000));
  EXPECT_EQ(verify.exitCode(), 0) << verify.readAllStandardError().toStdString();
  EXPECT_TRUE(verify.readAllStandardOutput().contains(("Publisher key: " + key.keyId).toUtf8()));
}
