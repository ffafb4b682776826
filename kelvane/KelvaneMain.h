// TKelvaneForm: Kelvane's main window. The IDs on the selected token (left) and the
// IDs of the ID store file (right), the token's serial number and name above the
// token list, and the buttons of the ID operations below.
//
// The token side is read through a deferred refresh: a request (the first activation,
// Browse, Refresh, Copy ID to Token, Delete ID) marks a refresh as pending and queues
// a call that arms a 10 ms single-shot timer; the timer lists the token's IDs once,
// however many requests came before it fired. The token is reached only through the
// current token back-end (CurrentTokenAPI), the store only through the ID store.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"

#include <QMainWindow>
#include <QSize>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QGroupBox;
class QLabel;
class QMimeData;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTreeWidgetItem;

namespace foundation {
class TRandAbstract;
}
namespace pki {
class T12PkeyBag;
}
namespace tokens {
class TiKeyId;
}

namespace kelvane {

class TIdStore;
class TInfoEdit;

constexpr int kMainWindowHelpContext = 1003;
// The interval of the one-shot refresh timer.
constexpr int kRefreshDelayMs = 10;
// The key length of a new encryption ID, in bytes.
constexpr int kNewIdKeyLength = 8;

// The warning shown after a refresh that found IDs whose names match a store ID but
// whose keys differ; each name follows, with a line break after it.
inline constexpr char kMismatchWarning[] =
    "Warning! The following ID(s) have the same names but different encryption keys:\r\n\r\n";

// The drag data of the two ID lists: which list of which window the drag came from.
inline constexpr char kIdListMimeType[] = "application/x-orvisto-kelvane-id-list";

// A list view of the main window: report style, read-only, whole-row selection, one
// item selected at a time; an item can be dragged onto the other list. What a drag
// over it and a drop on it do is the window's business.
class TIdListView final : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TIdListView(QWidget* parent);

  // The drag data of the selected items, as a drag from this list carries it.
  QMimeData* DragData() const;

  // Set by the window: whether a drag with this data may drop here, and the drop.
  std::function<bool(const QMimeData*)> onDragOver;
  std::function<void(const QMimeData*)> onDrop;

 protected:
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
};

class TKelvaneForm final : public QMainWindow {
  Q_OBJECT

 public:
  // The window over the run's ID store and random generator (the source of new keys),
  // both of which outlive it.
  TKelvaneForm(TIdStore& idStore, foundation::TRandAbstract* randomGenerator, QWidget* parent = nullptr);
  ~TKelvaneForm() override;

  // Shows the window normally (restoring it when minimised) and brings it to the front.
  void BringToFront();

  // Marks a refresh of the token side as pending and queues its start.
  void PostRefresh();

  // The state the refresh left (tests read them).
  bool TokenReady() const { return FTokenReady; }
  bool RefreshPending() const { return FRefreshPending; }
  const AnsiString& SerialNumber() const { return FSerialNumber; }

 protected:
  bool event(QEvent* event) override;

 private:
  // One ID of the token list: the listing's entry and its key data, kept until the
  // next refresh so that Delete ID can tell whether the store holds this key.
  struct TTokenEntry {
    std::unique_ptr<tokens::TiKeyId> id;
    foundation::TSecureBytes keyData;  // the DER of its PrivateKeyInfo; empty when not listed
  };

  void CreateComponents();
  // The window's fixed size: the designed client area, or what the texts need. The
  // token's name and serial number fields first widen to show their texts whole.
  void FitToTexts();

  // The deferred refresh.
  void FormActivate();
  void WMRefreshRequest();
  void WMRefreshStart();
  void iKeyTimerTimer();
  // The token's IDs and their key data through the back-end's listing; sets
  // FTokenReady.
  void EnumerateTokenIds(WideString& tokenName, WideString& errorText,
                         std::vector<std::unique_ptr<tokens::TiKeyId>>& ids,
                         std::vector<foundation::TSecureBytes>& keys);

  // The lists.
  void FillTokenList(std::vector<std::unique_ptr<tokens::TiKeyId>> ids,
                     std::vector<foundation::TSecureBytes> keys, std::vector<AnsiString>& mismatches);
  void FillStoreList();
  static bool IsInList(const QTreeWidget* list, const QString& name);
  const TTokenEntry* SelectedTokenEntry() const;
  pki::T12PkeyBag* SelectedStoreBag() const;

  // The buttons.
  void UpdateCopyToTokenButton();
  void UpdateCopyToFileButton();
  void UpdateDeleteButton();

  // The ID operations.
  void biKeyBrowseClick();
  void biKeyRefreshClick();
  void bNewIDClick();
  void bCopyToIKeyClick();
  void bCopyIdToDiskClick();
  void bDeleteIdIKEYClick();
  void bHelpClick();

  // Drag and drop between the lists.
  bool IsDragFrom(const QMimeData* mime, const QTreeWidget* list) const;
  bool lvIKEYDragOver(const QMimeData* mime);
  bool lvDiskDragOver(const QMimeData* mime);
  void lvIKEYDragDrop(const QMimeData* mime);
  void lvDiskDragDrop(const QMimeData* mime);

  // Runs an action of a slot: an error that leaves it is shown in an error box (the
  // silent abort shows nothing) and never reaches the event loop.
  void Guarded(const std::function<void()>& action);

  TIdStore& idStore_;
  foundation::TRandAbstract* randomGenerator_;

  QGroupBox* gbIkeyDevice = nullptr;
  QPushButton* biKeyRefresh = nullptr;
  QPushButton* biKeyBrowse = nullptr;
  QStackedWidget* nbCurIKey = nullptr;
  QLabel* lName = nullptr;
  QLabel* lSN = nullptr;
  TInfoEdit* eiKeyName = nullptr;
  TInfoEdit* eiKeySerNum = nullptr;
  QLabel* lbNoIKey = nullptr;
  QLabel* lIdsIKey = nullptr;
  TIdListView* lvIKEY = nullptr;
  QPushButton* bDeleteIdIKEY = nullptr;
  QPushButton* bCopyIdToDisk = nullptr;
  QLabel* lIdsDisk = nullptr;
  TIdListView* lvDisk = nullptr;
  QPushButton* bNewID = nullptr;
  QPushButton* bCopyToIKey = nullptr;
  QPushButton* bHelp = nullptr;
  QTimer* iKeyTimer = nullptr;

  bool FTokenReady = false;
  AnsiString FSerialNumber;
  bool FActivated = false;
  bool FRefreshPending = false;
  bool centred_ = false;
  QSize madeSize_;  // the size the window was made with
  bool refreshRunning_ = false;
  std::vector<TTokenEntry> tokenEntries_;  // what the token list's items show, by index
};

}  // namespace kelvane
