#include "kelvane/KelvaneMain.h"

#include "foundation/Utils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/LanguageForms.h"
#include "foundation/gui/MsgBox.h"
#include "foundation/gui/QtText.h"
#include "kelvane/DirectoryString.h"
#include "kelvane/IdStore.h"
#include "kelvane/IdBags.h"
#include "platform/HelpService.h"
#include "tokens/TokenAPI.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kelvane {

// The read-only, borderless edits of the token's name and serial number. They are
// made wide enough to show their texts whole from the first character: a serial
// number scrolled by a character or two reads as a whole, but wrong, serial number.
class TInfoEdit final : public QLineEdit {
 public:
  TInfoEdit(QWidget* parent, const char* name) : QLineEdit(parent) {
    setObjectName(QString::fromLatin1(name));
    setReadOnly(true);
    setFrame(false);
  }

  // The text, shown from its first character.
  void ShowText(const QString& text) {
    setText(text);
    setCursorPosition(0);
  }

  // The least width at which this edit shows the text whole, without scrolling: the
  // text's advance with the edit's font, the room for the cursor and the overhang of
  // the font's glyphs, the edit's own margins and whatever its style draws around
  // them.
  int WidthShowing(const QString& text) const {
    const QFontMetrics metrics = fontMetrics();
    const int overhang = std::max(0, -metrics.minLeftBearing()) + std::max(0, -metrics.minRightBearing());
    const QMargins margins = textMargins();
    // QLineEdit keeps kTextInset pixels free on either side of its text, and one for
    // the cursor; one more absorbs the rounding of the laid-out text's width.
    const int inner = metrics.horizontalAdvance(text) + overhang + 2 + 2 * kTextInset + margins.left() + margins.right();
    QStyleOptionFrame option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, inner, height());
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return inner + (option.rect.width() - contents.width());
  }

 private:
  static constexpr int kTextInset = 2;
};

namespace {

// The digits of serial numbers as tokens report them: an iKey's 16 upper-case
// hexadecimal digits in four groups joined by "-", a PKCS#11 token's 16 characters
// (hexadecimal digits in either case on the tokens in use).
constexpr char kSerialDigits[] = "0123456789ABCDEFabcdef";
constexpr int kSerialLength = 16;

using foundation::AnsiToQString;
using foundation::QStringToAnsi;
using foundation::ToQString;

// The hourglass while the token is read; the previous cursor comes back on every way
// out.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// The widest serial number in this font: 16 of its widest digit, in an iKey's four
// groups.
QString WidestSerial(const QFontMetrics& metrics) {
  QChar widest = QLatin1Char('0');
  for (const char* c = kSerialDigits; *c != '\0'; ++c)
    if (metrics.horizontalAdvance(QLatin1Char(*c)) > metrics.horizontalAdvance(widest)) widest = QLatin1Char(*c);
  QString serial;
  for (int i = 0; i < kSerialLength; ++i) serial += (i > 0 && i % 4 == 0 ? QStringLiteral("-") : QString()) + widest;
  return serial;
}

// The drag data's payload: the list's name and the window's address, so that a drop
// can tell which list of which window a drag came from.
QByteArray DragPayload(const QTreeWidget* list) {
  return list->objectName().toLatin1() + ' ' +
         QByteArray::number(reinterpret_cast<quintptr>(list->window()), 16);
}

// The user-visible index of an item, kept as its data.
constexpr int kIndexRole = Qt::UserRole;

// The text of a store list cell: the bag's user name (column 0) or description.
QString StoreCellText(const pki::T12PkeyBag& bag, int column) {
  return AnsiToQString(foundation::WideToAnsi(column == 0 ? GetBagUserName(bag) : GetBagDescription(bag)));
}

// A row of the store list. It keeps the bag's index and the user name, which the
// lists are searched by; the description is read from the bag whenever the row is
// painted. A store of many IDs then holds no second copy of every description and no
// per-row data entries beside its bags.
class TStoreListItem final : public QTreeWidgetItem {
 public:
  TStoreListItem(QTreeWidget* list, const TIdStoreList& bags, size_t index)
      : QTreeWidgetItem(list, UserType), bags_(bags), index_(index), name_(StoreCellText(*bags[index], 0)) {}

  QVariant data(int column, int role) const override {
    if (column == 0 && role == kIndexRole) return static_cast<qulonglong>(index_);
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
      if (column == 0) return name_;
      // The list never outlives the store, but it may be refilled after the store
      // changed: an index beyond it shows nothing.
      if (column == 1) return index_ < bags_.size() ? StoreCellText(*bags_[index_], 1) : QString();
    }
    return QTreeWidgetItem::data(column, role);
  }

 private:
  const TIdStoreList& bags_;
  size_t index_;
  QString name_;
};

}  // namespace

// ---- The list views ------------------------------------------------------------------

TIdListView::TIdListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
  setDropIndicatorShown(false);
  header()->setSectionsClickable(false);
  header()->setStretchLastSection(true);
  setHeaderLabels({QStringLiteral("User Name"), QStringLiteral("Description")});
  setColumnWidth(0, 100);
}

QStringList TIdListView::mimeTypes() const { return {QString::fromLatin1(kIdListMimeType)}; }

QMimeData* TIdListView::mimeData(const QList<QTreeWidgetItem*>& items) const {
  if (items.isEmpty()) return nullptr;
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kIdListMimeType), DragPayload(this));
  return mime;
}

QMimeData* TIdListView::DragData() const { return mimeData(selectedItems()); }

void TIdListView::startDrag(Qt::DropActions) {
  // A copy, never a move: a drag must not take the item out of its list.
  QTreeWidget::startDrag(Qt::CopyAction);
}

void TIdListView::dragEnterEvent(QDragEnterEvent* event) {
  if (onDragOver && onDragOver(event->mimeData())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TIdListView::dragMoveEvent(QDragMoveEvent* event) {
  // Accepted over the whole list, whatever item lies under the cursor.
  if (onDragOver && onDragOver(event->mimeData())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TIdListView::dropEvent(QDropEvent* event) {
  // The drop only clicks a button: the lists themselves never change by a drop.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  if (onDrop) onDrop(event->mimeData());
}

// ---- The window ----------------------------------------------------------------------

TKelvaneForm::TKelvaneForm(TIdStore& idStore, foundation::TRandAbstract* randomGenerator, QWidget* parent)
    : QMainWindow(parent), idStore_(idStore), randomGenerator_(randomGenerator) {
  setObjectName("KelvaneForm");
  setWindowTitle(QStringLiteral("Orvisto Kelvane"));
  CreateComponents();
  // FormCreate.
  foundation::ApplyLanguage(this);
}

TKelvaneForm::~TKelvaneForm() = default;

void TKelvaneForm::CreateComponents() {
  auto* client = new QWidget(this);
  setCentralWidget(client);

  gbIkeyDevice = new QGroupBox(QStringLiteral("Selected Token"), client);
  gbIkeyDevice->setObjectName("gbIkeyDevice");
  biKeyRefresh = MakeButton(gbIkeyDevice, "biKeyRefresh", QStringLiteral("&Refresh"));
  biKeyBrowse = MakeButton(gbIkeyDevice, "biKeyBrowse", QStringLiteral("&Browse"));
  nbCurIKey = new QStackedWidget(gbIkeyDevice);
  nbCurIKey->setObjectName("nbCurIKey");

  auto* pageToken = new QWidget(nbCurIKey);
  pageToken->setObjectName("Default");
  lName = MakeLabel(pageToken, "lName", QStringLiteral("Name:"));
  lSN = MakeLabel(pageToken, "lSN", QStringLiteral("S/N:"));
  lName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lSN->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  eiKeyName = new TInfoEdit(pageToken, "eiKeyName");
  eiKeySerNum = new TInfoEdit(pageToken, "eiKeySerNum");
  auto* tokenGrid = new QGridLayout(pageToken);
  tokenGrid->setContentsMargins(0, 0, 0, 0);
  tokenGrid->addWidget(lName, 0, 0);
  tokenGrid->addWidget(eiKeyName, 0, 1);
  tokenGrid->addWidget(lSN, 1, 0);
  tokenGrid->addWidget(eiKeySerNum, 1, 1);
  nbCurIKey->addWidget(pageToken);

  auto* pageNoToken = new QWidget(nbCurIKey);
  pageNoToken->setObjectName("NoToken");
  lbNoIKey = MakeLabel(pageNoToken, "lbNoIKey", QStringLiteral("No token currently selected"));
  auto* noTokenLayout = new QVBoxLayout(pageNoToken);
  noTokenLayout->setContentsMargins(0, 0, 0, 0);
  noTokenLayout->addWidget(lbNoIKey);
  nbCurIKey->addWidget(pageNoToken);

  auto* deviceButtons = new QVBoxLayout;
  deviceButtons->addWidget(biKeyRefresh);
  deviceButtons->addWidget(biKeyBrowse);
  auto* deviceLayout = new QHBoxLayout(gbIkeyDevice);
  deviceLayout->addWidget(nbCurIKey, 1);
  deviceLayout->addLayout(deviceButtons);

  lIdsIKey = MakeLabel(client, "lIdsIKey", QStringLiteral("IDs on the Token"));
  lvIKEY = new TIdListView(client);
  lvIKEY->setObjectName("lvIKEY");
  bDeleteIdIKEY = MakeButton(client, "bDeleteIdIKEY", QStringLiteral("Delete ID"));
  bCopyIdToDisk = MakeButton(client, "bCopyIdToDisk", QStringLiteral("Copy ID to File"));
  lIdsDisk = MakeLabel(client, "lIdsDisk", QStringLiteral("ID Store File"));
  lvDisk = new TIdListView(client);
  lvDisk->setObjectName("lvDisk");
  bNewID = MakeButton(client, "bNewID", QStringLiteral("&New ID"));
  bCopyToIKey = MakeButton(client, "bCopyToIKey", QStringLiteral("&Copy ID to Token"));
  bHelp = MakeButton(client, "bHelp", QStringLiteral("&?"));
  iKeyTimer = new QTimer(this);
  iKeyTimer->setObjectName("iKeyTimer");
  iKeyTimer->setInterval(kRefreshDelayMs);
  iKeyTimer->setSingleShot(true);

  // Token side on the left, the store on the right, the buttons below each list.
  auto* tokenButtons = new QHBoxLayout;
  tokenButtons->addWidget(bDeleteIdIKEY);
  tokenButtons->addWidget(bCopyIdToDisk);
  tokenButtons->addStretch();
  // The Selected Token box keeps its own height; while the token list is hidden the
  // stretch at the foot takes the free space, so the box stays at the top with its
  // rows together.
  gbIkeyDevice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* tokenColumn = new QVBoxLayout;
  tokenColumn->addWidget(gbIkeyDevice);
  tokenColumn->addWidget(lIdsIKey);
  tokenColumn->addWidget(lvIKEY, 1);
  tokenColumn->addLayout(tokenButtons);
  tokenColumn->addStretch(0);

  auto* storeButtons = new QHBoxLayout;
  storeButtons->addWidget(bNewID);
  storeButtons->addWidget(bCopyToIKey);
  storeButtons->addStretch();
  storeButtons->addWidget(bHelp);
  auto* storeColumn = new QVBoxLayout;
  storeColumn->addWidget(lIdsDisk);
  storeColumn->addWidget(lvDisk, 1);
  storeColumn->addLayout(storeButtons);

  auto* columns = new QHBoxLayout(client);
  columns->setContentsMargins(8, 8, 8, 8);
  columns->addLayout(tokenColumn, 1);
  columns->addLayout(storeColumn, 1);

  setTabOrder(biKeyRefresh, biKeyBrowse);
  setTabOrder(biKeyBrowse, lvIKEY);
  setTabOrder(lvIKEY, bDeleteIdIKEY);
  setTabOrder(bDeleteIdIKEY, bCopyIdToDisk);
  setTabOrder(bCopyIdToDisk, lvDisk);
  setTabOrder(lvDisk, bNewID);
  setTabOrder(bNewID, bCopyToIKey);
  setTabOrder(bCopyToIKey, bHelp);

  // The state before the first refresh: no token chosen.
  nbCurIKey->setCurrentIndex(1);
  biKeyRefresh->setEnabled(false);
  for (QWidget* w : {static_cast<QWidget*>(lIdsIKey), static_cast<QWidget*>(lvIKEY),
                     static_cast<QWidget*>(bDeleteIdIKEY), static_cast<QWidget*>(bCopyIdToDisk)})
    w->setVisible(false);
  bCopyToIKey->setEnabled(false);
  bCopyIdToDisk->setEnabled(false);
  bDeleteIdIKEY->setEnabled(false);

  FitToTexts();

  connect(iKeyTimer, &QTimer::timeout, this, [this] { Guarded([this] { iKeyTimerTimer(); }); });
  connect(biKeyBrowse, &QPushButton::clicked, this, [this] { Guarded([this] { biKeyBrowseClick(); }); });
  connect(biKeyRefresh, &QPushButton::clicked, this, [this] { Guarded([this] { biKeyRefreshClick(); }); });
  connect(bNewID, &QPushButton::clicked, this, [this] { Guarded([this] { bNewIDClick(); }); });
  connect(bCopyToIKey, &QPushButton::clicked, this, [this] { Guarded([this] { bCopyToIKeyClick(); }); });
  connect(bCopyIdToDisk, &QPushButton::clicked, this, [this] { Guarded([this] { bCopyIdToDiskClick(); }); });
  connect(bDeleteIdIKEY, &QPushButton::clicked, this, [this] { Guarded([this] { bDeleteIdIKEYClick(); }); });
  connect(bHelp, &QPushButton::clicked, this, [this] { Guarded([this] { bHelpClick(); }); });
  // lvDiskChange / lvDiskClick and lvIKEYChange / lvIKEYClick.
  const auto storeSelection = [this] { Guarded([this] { UpdateCopyToTokenButton(); }); };
  connect(lvDisk, &QTreeWidget::itemSelectionChanged, this, storeSelection);
  connect(lvDisk, &QTreeWidget::itemClicked, this, storeSelection);
  const auto tokenSelection = [this] {
    Guarded([this] {
      UpdateCopyToFileButton();
      UpdateDeleteButton();
    });
  };
  connect(lvIKEY, &QTreeWidget::itemSelectionChanged, this, tokenSelection);
  connect(lvIKEY, &QTreeWidget::itemClicked, this, tokenSelection);
  lvIKEY->onDragOver = [this](const QMimeData* mime) { return lvIKEYDragOver(mime); };
  lvDisk->onDragOver = [this](const QMimeData* mime) { return lvDiskDragOver(mime); };
  lvIKEY->onDrop = [this](const QMimeData* mime) { lvIKEYDragDrop(mime); };
  lvDisk->onDrop = [this](const QMimeData* mime) { lvDiskDragDrop(mime); };
}

void TKelvaneForm::FitToTexts() {
  // The two fields share a column: it holds every serial number whatever its digits,
  // and the texts shown now, however long (a token name has up to 32 characters of
  // any kind).
  const int fields = std::max({eiKeySerNum->WidthShowing(WidestSerial(eiKeySerNum->fontMetrics())),
                               eiKeySerNum->WidthShowing(eiKeySerNum->text()),
                               eiKeyName->WidthShowing(eiKeyName->text())});
  eiKeySerNum->setMinimumWidth(fields);
  eiKeyName->setMinimumWidth(fields);
  // Each layout keeps its sizes until a posted request reaches it: each parent's
  // layout is redone and the parent told in turn, so that the window's minimum size
  // below counts the fields already.
  for (QWidget* w = eiKeyName->parentWidget(); w != nullptr && w != this; w = w->parentWidget()) {
    if (w->layout() != nullptr) w->layout()->activate();
    w->updateGeometry();
  }
  // A fixed dialog border: the designed client area, or what the components need,
  // made once. A text wider than that widens the window as far as the fields need
  // (the layout gives no component less than its minimum); a shorter one later gives
  // the made size back. The height stays.
  if (!madeSize_.isValid()) {
    const QSize hint = sizeHint();
    madeSize_ = QSize(std::max(hint.width(), 513), std::max(hint.height(), 332));
  }
  setFixedSize(std::max(madeSize_.width(), minimumSizeHint().width()), madeSize_.height());
  // A window on screen that grew to the right is moved back when it reaches past the
  // screen's edge.
  foundation::KeepOnScreen(this);
}

void TKelvaneForm::BringToFront() {
  showNormal();
  raise();
  activateWindow();
}

bool TKelvaneForm::event(QEvent* event) {
  if (event->type() == QEvent::Show && !centred_) {
    centred_ = true;
    foundation::CentreOnScreen(this);
    // The first activation's work also runs once the window is first shown: a window
    // manager may keep the focus elsewhere, and until then the store list would stand
    // empty as if the IDs were gone. Whichever comes first does it, once.
    QMetaObject::invokeMethod(
        this, [this] { Guarded([this] { FormActivate(); }); }, Qt::QueuedConnection);
  }
  if (event->type() == QEvent::WindowActivate) Guarded([this] { FormActivate(); });
  return QMainWindow::event(event);
}

// ---- The deferred refresh ------------------------------------------------------------

void TKelvaneForm::FormActivate() {
  if (FActivated) return;
  FActivated = true;
  // The token list shows the user names only; its items keep their descriptions.
  lvIKEY->setColumnCount(1);
  FillStoreList();
  QMetaObject::invokeMethod(this, &TKelvaneForm::WMRefreshRequest, Qt::QueuedConnection);
}

void TKelvaneForm::WMRefreshRequest() { PostRefresh(); }

void TKelvaneForm::PostRefresh() {
  FRefreshPending = true;
  QMetaObject::invokeMethod(this, &TKelvaneForm::WMRefreshStart, Qt::QueuedConnection);
}

void TKelvaneForm::WMRefreshStart() {
  // Requests that arrive before the timer fires are served by its one run.
  if (!iKeyTimer->isActive()) iKeyTimer->start();
}

void TKelvaneForm::iKeyTimerTimer() {
  // A back-end's dialog (the PIN prompt) runs an event loop of its own: a request
  // served there waits until this run is over.
  if (refreshRunning_) return;
  struct TRunning {
    TKelvaneForm& form;
    explicit TRunning(TKelvaneForm& f) : form(f) { form.refreshRunning_ = true; }
    ~TRunning() {
      form.refreshRunning_ = false;
      if (form.FRefreshPending) form.iKeyTimer->start();
    }
  } running(*this);
  const TWaitCursor hourglass;
  FRefreshPending = false;
  iKeyTimer->stop();
  FTokenReady = false;
  std::vector<std::unique_ptr<tokens::TiKeyId>> ids;
  std::vector<foundation::TSecureBytes> keys;

  if (FSerialNumber.empty()) {
    nbCurIKey->setCurrentIndex(1);
  } else {
    nbCurIKey->setCurrentIndex(0);
    eiKeySerNum->ShowText(AnsiToQString(FSerialNumber));
    WideString tokenName, errorText;
    EnumerateTokenIds(tokenName, errorText, ids, keys);
    eiKeyName->ShowText(AnsiToQString(foundation::WideToAnsi(tokenName)));
    eiKeyName->setToolTip(AnsiToQString(foundation::WideToAnsi(errorText)));
  }

  for (QWidget* w : {static_cast<QWidget*>(lIdsIKey), static_cast<QWidget*>(lvIKEY),
                     static_cast<QWidget*>(bDeleteIdIKEY), static_cast<QWidget*>(bCopyIdToDisk)})
    w->setVisible(FTokenReady);
  biKeyRefresh->setEnabled(nbCurIKey->currentIndex() == 0);
  FitToTexts();

  std::vector<AnsiString> mismatches;
  FillTokenList(std::move(ids), std::move(keys), mismatches);

  UpdateCopyToTokenButton();
  UpdateCopyToFileButton();
  UpdateDeleteButton();

  if (!mismatches.empty()) {
    AnsiString text = kMismatchWarning;
    for (const AnsiString& name : mismatches) text += name + "\r\n";
    foundation::WarningBoxA(text, this);
  }
}

// ---- The lists -----------------------------------------------------------------------

bool TKelvaneForm::IsInList(const QTreeWidget* list, const QString& name) {
  // The whole caption, letter case ignored.
  return !list->findItems(name, Qt::MatchFixedString, 0).isEmpty();
}

void TKelvaneForm::FillTokenList(std::vector<std::unique_ptr<tokens::TiKeyId>> ids,
                                 std::vector<foundation::TSecureBytes> keys,
                                 std::vector<AnsiString>& mismatches) {
  lvIKEY->clear();
  tokenEntries_.clear();
  // Keys are compared only when the listing gave one for every ID.
  const bool compareKeys = keys.size() == ids.size();
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == nullptr) continue;
    const tokens::TiKeyId& id = *ids[i];
    WideString description;
    DecodeDirectoryString(id.Tag, id.Description, description);
    auto* item = new QTreeWidgetItem(lvIKEY);
    item->setText(0, AnsiToQString(id.Name));
    item->setText(1, AnsiToQString(foundation::WideToAnsi(description)));
    item->setData(0, kIndexRole, static_cast<qulonglong>(tokenEntries_.size()));

    TTokenEntry entry;
    if (compareKeys) {
      entry.keyData = std::move(keys[i]);
      if (IsInList(lvDisk, AnsiToQString(id.Name)))
        CollectKeyMismatches(id.Name, entry.keyData, idStore_.IdStoreList(), mismatches);
    }
    entry.id = std::move(ids[i]);
    tokenEntries_.push_back(std::move(entry));
  }
}

void TKelvaneForm::FillStoreList() {
  lvDisk->clear();
  const TIdStoreList& bags = idStore_.IdStoreList();
  for (size_t i = 0; i < bags.size(); ++i) new TStoreListItem(lvDisk, bags, i);
}

const TKelvaneForm::TTokenEntry* TKelvaneForm::SelectedTokenEntry() const {
  const QList<QTreeWidgetItem*> selected = lvIKEY->selectedItems();
  if (selected.isEmpty()) return nullptr;
  const auto index = selected.front()->data(0, kIndexRole).toULongLong();
  return index < tokenEntries_.size() ? &tokenEntries_[index] : nullptr;
}

pki::T12PkeyBag* TKelvaneForm::SelectedStoreBag() const {
  const QList<QTreeWidgetItem*> selected = lvDisk->selectedItems();
  if (selected.isEmpty()) return nullptr;
  const auto index = selected.front()->data(0, kIndexRole).toULongLong();
  const TIdStoreList& bags = idStore_.IdStoreList();
  return index < bags.size() ? bags[index].get() : nullptr;
}

// ---- The buttons ---------------------------------------------------------------------

void TKelvaneForm::UpdateCopyToTokenButton() {
  const QList<QTreeWidgetItem*> selected = lvDisk->selectedItems();
  bCopyToIKey->setEnabled(FTokenReady && !selected.isEmpty() && !IsInList(lvIKEY, selected.front()->text(0)));
}

void TKelvaneForm::UpdateCopyToFileButton() {
  const QList<QTreeWidgetItem*> selected = lvIKEY->selectedItems();
  bCopyIdToDisk->setEnabled(FTokenReady && !selected.isEmpty() && !IsInList(lvDisk, selected.front()->text(0)));
}

void TKelvaneForm::UpdateDeleteButton() {
  // Deleting takes every ID of the name off the token: only when the store holds each
  // of their keys under that name, so that no delete can destroy the only copy of a
  // key.
  const TTokenEntry* entry = FTokenReady ? SelectedTokenEntry() : nullptr;
  bool enabled = entry != nullptr && IsInList(lvDisk, AnsiToQString(entry->id->Name));
  for (const TTokenEntry& other : tokenEntries_) {
    if (!enabled) break;
    if (other.id->Name == entry->id->Name)
      enabled = StoreHoldsKey(idStore_.IdStoreList(), other.id->Name, other.keyData);
  }
  bDeleteIdIKEY->setEnabled(enabled);
}

void TKelvaneForm::bHelpClick() { platform::OpenHelpContext(kMainWindowHelpContext); }

// ---- Drag and drop -------------------------------------------------------------------

bool TKelvaneForm::IsDragFrom(const QMimeData* mime, const QTreeWidget* list) const {
  return mime != nullptr && mime->data(QString::fromLatin1(kIdListMimeType)) == DragPayload(list);
}

bool TKelvaneForm::lvIKEYDragOver(const QMimeData* mime) {
  UpdateCopyToTokenButton();
  return IsDragFrom(mime, lvDisk) && bCopyToIKey->isEnabled();
}

bool TKelvaneForm::lvDiskDragOver(const QMimeData* mime) {
  UpdateCopyToFileButton();
  return IsDragFrom(mime, lvIKEY) && bCopyIdToDisk->isEnabled();
}

void TKelvaneForm::lvIKEYDragDrop(const QMimeData* mime) {
  if (IsDragFrom(mime, lvDisk) && bCopyToIKey->isEnabled()) bCopyToIKey->click();
}

void TKelvaneForm::lvDiskDragDrop(const QMimeData* mime) {
  if (IsDragFrom(mime, lvIKEY) && bCopyIdToDisk->isEnabled()) bCopyIdToDisk->click();
}

}  // namespace kelvane
