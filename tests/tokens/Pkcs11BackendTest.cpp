// The PKCS#11 back-end against SoftHSM2 with its real PIN handling, with pkcs11-tool
// and openssl as the outside peers.
#include "tests/tokens/Pkcs11TestSupport.h"
#include "tokens/Crc16.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace pkcs11test {
namespace {

using tokens::TPKCS11TokenAPI;

const std::string kKeyA = PrivateKeyInfo("\x01\x23\x45\x67\x89\xAB\xCD\xEF");
const std::string kKeyB = PrivateKeyInfo("\xFE\xDC\xBA\x98\x76\x54\x32\x10");

// pkcs11-tool writes a private data object of this label, application and value on
// the token (user PIN 1234).
void ToolWriteObject(TSoftHsm& hsm, const std::string& label, const std::string& value,
                     const std::string& application = "Orvisto Dravemont!") {
  const std::string file = hsm.Dir() / "object.bin";
  testsupport::WriteFile(file, value);
  int status = 0;
  const std::string out = hsm.Tool("--login --pin 1234 --write-object " + Quote(file) +
                                       " --type data --private --label " + Quote(label) +
                                       " --application-label " + Quote(application),
                                   &status);
  ASSERT_EQ(status, 0) << out;
}

TEST(TAttrListTest, GrowsAndNeverWritesPastItsArray) {
  tokens::TAttrList list;
  std::vector<CK_ULONG> values(100);
  for (size_t i = 0; i < 40; ++i) list.Add(static_cast<CK_ATTRIBUTE_TYPE>(i), &values[i], sizeof(CK_ULONG));
  EXPECT_EQ(list.Count(), 40u);
  EXPECT_EQ(list.Capacity(), 64u);  // 16 -> 32 -> 64
  for (size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(list[i].type, i);
    EXPECT_EQ(list[i].pValue, &values[i]);
  }
  // A capacity below the count keeps the first entries; adding goes on safely.
  list.SetCapacity(3);
  EXPECT_EQ(list.Count(), 3u);
  for (size_t i = 3; i < 100; ++i) list.Add(static_cast<CK_ATTRIBUTE_TYPE>(i), &values[i], sizeof(CK_ULONG));
  EXPECT_EQ(list.Count(), 100u);
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(list[i].type, i);
  list.AddBool(CKA_TOKEN, true);
  EXPECT_EQ(*static_cast<CK_BBOOL*>(list[100].pValue), CK_TRUE);
  EXPECT_EQ(list[100].ulValueLen, sizeof(CK_BBOOL));
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Capacity(), 0u);
  list.SetCapacity(0);
  list.Add(CKA_LABEL, "x", 1);
  EXPECT_EQ(list.Count(), 1u);
}

TEST_F(Pkcs11Test, StartsWithEverySlotOfTheModule) {
  TSoftHsm hsm;
  hsm.InitToken("First");
  hsm.InitToken("Second");
  TPKCS11TokenAPI api;
  EXPECT_EQ(api.GetTokenType(), 2);
  EXPECT_EQ(api.GetLibraryName(), "etpkcs11.dll");
  ASSERT_TRUE(api.InitLibrary());
  EXPECT_TRUE(api.IsDriverPresent());
  // SoftHSM2 always adds one uninitialised slot.
  const std::vector<TListedToken> listed = hsm.ListTokens();
  ASSERT_EQ(listed.size(), 3u);
  std::set<std::string> ours, theirs;
  for (CK_SLOT_ID id : api.SlotIds()) {
    char hex[32];
    snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(id));
    ours.insert(hex);
  }
  for (const TListedToken& t : listed) theirs.insert(t.slotId);
  EXPECT_EQ(ours, theirs);
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(Pkcs11Test, WrittenIdsAreSeenByPkcs11ToolAndOpenSsl) {
  TSoftHsm hsm;
  const std::string serial = hsm.InitToken("Peer");
  TPKCS11TokenAPI api;
  prompts.answers = {"1234"};
  ASSERT_TRUE(Write(api, serial, "Alice", kKeyA));
  ASSERT_TRUE(Write(api, serial, "Bob", kKeyB));
  // Two writes on one session: the PIN is asked once.
  ASSERT_EQ(prompts.entered.size(), 1u);
  EXPECT_EQ(prompts.entered[0].caption, u"Copy ID to Token");
  EXPECT_EQ(prompts.entered[0].title, u"Please enter current Token User PIN");
  EXPECT_EQ(prompts.entered[0].helpContext, 2016);
  EXPECT_EQ(boxes.Count(), 0u);

  const std::string objects = hsm.Tool("--login --pin 1234 --list-objects --type data");
  const std::string aliceLabel = tokens::MakeTokenObjectLabel("Alice");
  EXPECT_NE(objects.find("label:          '" + aliceLabel + "'"), std::string::npos) << objects;
  EXPECT_NE(objects.find("label:          '" + tokens::MakeTokenObjectLabel("Bob") + "'"), std::string::npos);
  EXPECT_NE(objects.find("application:    'Orvisto Dravemont!'"), std::string::npos);
  EXPECT_NE(objects.find("private"), std::string::npos);
  // Private: without login nothing is seen.
  EXPECT_EQ(hsm.Tool("--list-objects --type data").find(aliceLabel), std::string::npos);

  const std::string out = hsm.Dir() / "alice.der";
  int status = 0;
  hsm.Tool("--login --pin 1234 --read-object --type data --label " + Quote(aliceLabel) + " -o " + Quote(out),
           &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(testsupport::ReadFile(out), kKeyA);
  const std::string parsed = pkcs11test::Run("openssl asn1parse -inform DER -in " + Quote(out) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << parsed;
  EXPECT_NE(parsed.find("rc2-cbc"), std::string::npos) << parsed;
  EXPECT_NE(parsed.find("[HEX DUMP]:0123456789ABCDEF"), std::string::npos) << parsed;
}

TEST_F(Pkcs11Test, WrongPinIsReportedAndAskedAgainNextTime) {
  TSoftHsm hsm;
  const std::string serial = hsm.InitToken("Pins");
  TPKCS11TokenAPI api;
  prompts.answers = {"9999"};
  EXPECT_FALSE(Write(api, serial, "Alice", kKeyA));
  ASSERT_EQ(boxes.Count(), 1u);  // why it failed, not silence
  EXPECT_EQ(Text(boxes.Shown()[0]), "The specified PIN is incorrect.");
  EXPECT_EQ(api.LastErrorCode(), 0);  // OpenSession keeps its failure in rc only

  // Cancel: nothing shown, nothing written.
  prompts.answers = {std::nullopt};
  EXPECT_FALSE(Write(api, serial, "Alice", kKeyA));
  EXPECT_EQ(boxes.Count(), 1u);

  prompts.answers = {"1234"};
  EXPECT_TRUE(Write(api, serial, "Alice", kKeyA));
  EXPECT_EQ(prompts.entered.size(), 3u);
  const TListing l = List(api, serial);
  EXPECT_EQ(l.names, std::vector<std::string>{"Alice"});
}

TEST_F(Pkcs11Test, ObjectsWrittenByPkcs11ToolAreListedReadAndDeleted) {
  TSoftHsm hsm;
  const std::string serial = hsm.InitToken("Tool");
  struct Obj {
    std::string label, application, value;
  };
  const std::vector<Obj> objects = {
      {tokens::MakeTokenObjectLabel("Carol"), "Orvisto Dravemont!", kKeyA},
      {"ZQH9e25 abc", "Orvisto Dravemont!", kKeyB},   // lower-case digits: listed as abc
      {"plain name", "Orvisto Dravemont!", PrivateKeyInfo("12345678")},  // no prefix
      {"ZQH1234 abc", "Orvisto Dravemont!", kKeyA},   // CRC does not match: not ours
      {tokens::MakeTokenObjectLabel("Dave"), "Another App", kKeyA},  // another application
  };
  for (const Obj& object : objects) ToolWriteObject(hsm, object.label, object.value, object.application);
  TPKCS11TokenAPI api;
  prompts.answers = {"1234", "1234"};
  TListing l = List(api, serial);
  ASSERT_TRUE(l.result);
  EXPECT_TRUE(l.ready);
  EXPECT_EQ(l.tokenName, u"Tool");
  std::vector<std::string> names = l.names;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Carol", "abc", "plain name"}));
  EXPECT_EQ(l.keys["Carol"], std::vector<std::string>{kKeyA});
  EXPECT_EQ(l.keys["abc"], std::vector<std::string>{kKeyB});

  // Reading finds each by its exact label, also those the rule would not make.
  chooser.serial = serial;
  for (const auto& [name, key] : std::vector<std::pair<std::string, std::string>>{
           {"Carol", kKeyA}, {"abc", kKeyB}, {"plain name", PrivateKeyInfo("12345678")}}) {
    foundation::TSecureBytes data;
    std::string from;
    ASSERT_TRUE(api.ReadId(nullptr, name, data, from)) << name;
    EXPECT_EQ(std::string(data.view()), key);
    EXPECT_EQ(from, serial);
  }
  // Login holds for the whole token: the read-only session of ReadId needs no PIN.
  ASSERT_EQ(prompts.entered.size(), 1u);

  prompts.answers = {"1234"};
  EXPECT_TRUE(Delete(api, serial, "abc", {kKeyB}));
  EXPECT_TRUE(Delete(api, serial, "plain name", {PrivateKeyInfo("12345678")}));
  EXPECT_TRUE(Delete(api, serial, "nobody", {}));  // nothing to delete is no failure
  EXPECT_EQ(boxes.Count(), 0u);
  l = List(api, serial);
  EXPECT_EQ(l.names, std::vector<std::string>{"Carol"});
  const std::string left = hsm.Tool("--login --pin 1234 --list-objects --type data");
  EXPECT_EQ(left.find("ZQH9e25 abc"), std::string::npos);
  EXPECT_EQ(left.find("plain name"), std::string::npos);
  EXPECT_NE(left.find("ZQH1234 abc"), std::string::npos);  // not ours, left alone
  EXPECT_NE(left.find("Another App"), std::string::npos);
}

TEST_F(Pkcs11Test, ThreeHundredIdsAndANameStoredTwentyTimes) {
  TSoftHsm hsm;
  const std::string serial = hsm.InitToken("Many");
  TPKCS11TokenAPI api;
  prompts.answers = {"1234", "1234"};
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(Write(api, serial, "ID " + std::to_string(i), PrivateKeyInfo("k" + std::to_string(1000000 + i))));
  }
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Write(api, serial, "Twin", kKeyA));
  TListing l = List(api, serial);
  ASSERT_TRUE(l.ready);
  EXPECT_EQ(l.names.size(), 320u);
  EXPECT_EQ(l.keys["Twin"].size(), 20u);
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(l.keys["ID " + std::to_string(i)], std::vector<std::string>{PrivateKeyInfo("k" + std::to_string(1000000 + i))});
  }

  EXPECT_TRUE(Delete(api, serial, "Twin", {kKeyA}));
  l = List(api, serial);
  EXPECT_EQ(l.names.size(), 300u);
  EXPECT_EQ(l.keys.count("Twin"), 0u);
  const std::string left = hsm.Tool("--login --pin 1234 --list-objects --type data");
  size_t count = 0;
  for (size_t at = left.find("Data object"); at != std::string::npos; at = left.find("Data object", at + 1)) ++count;
  EXPECT_EQ(count, 300u);
  EXPECT_EQ(prompts.entered.size(), 1u);  // a login holds for every session of the token
  EXPECT_EQ(boxes.Count(), 0u);
}

// A value of this many bytes (at least 4) that is one whole DER tree, as written whole:
// an OCTET STRING of the fill byte.
std::string WholeTreeOfSize(size_t size, char fill) {
  const size_t content = size - 4;
  return std::string("\x04\x82", 2) + static_cast<char>(content >> 8) + static_cast<char>(content & 0xFF) +
         std::string(content, fill);
}

// Values that ReadId cannot read back (its buffer holds 1000 bytes) are neither listed
// nor written, and do not hide the token's other IDs. The values are whole trees: their
// size alone decides.
TEST_F(Pkcs11Test, ValuesLongerThanReadIdReadsAreNeitherListedNorWritten) {
  TSoftHsm hsm;
  const std::string serial = hsm.InitToken("Sizes");
  struct Case {
    size_t size;
    bool listed;
  };
  const Case cases[] = {{999, true}, {1000, true}, {1001, false}, {1024, false}, {1025, false}, {1100, false}};
  ToolWriteObject(hsm, tokens::MakeTokenObjectLabel("Keep"), kKeyA);
  for (const Case& c : cases)
    ToolWriteObject(hsm, tokens::MakeTokenObjectLabel("V" + std::to_string(c.size)), WholeTreeOfSize(c.size, 'v'));
  TPKCS11TokenAPI api;
  chooser.serial = serial;
  prompts.answers = {"1234"};
  TListing l = List(api, serial);
  ASSERT_TRUE(l.result);
  EXPECT_TRUE(l.ready);
  EXPECT_EQ(l.keys["Keep"], std::vector<std::string>{kKeyA});
  for (const Case& c : cases) {
    const std::string name = "V" + std::to_string(c.size);
    SCOPED_TRACE(name);
    EXPECT_EQ(l.keys.count(name), c.listed ? 1u : 0u);
    // What is listed is read whole by ReadId; what is not cannot be read.
    foundation::TSecureBytes data;
    std::string from;
    testsupport::ScriptedMessageBoxes shown;
    EXPECT_EQ(api.ReadId(nullptr, name, data, from), c.listed);
    EXPECT_EQ(std::string(data.view()), c.listed ? WholeTreeOfSize(c.size, 'v') : std::string());
    EXPECT_EQ(shown.Count(), c.listed ? 0u : 1u);
  }
  EXPECT_EQ(boxes.Count(), 0u);

  // Writing: up to 1000 bytes of key data are written; longer key data is refused with
  // a box, and no object is made.
  EXPECT_TRUE(Write(api, serial, "W1000", std::string(1000, 'w')));
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_FALSE(Write(api, serial, "W1001", std::string(1001, 'w')));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(Text(boxes.Shown()[0]),
            "Cannot write data to the token\r\n\r\nThe key data of \"W1001\" is 1001 bytes long; at most 1000 bytes "
            "can be read back from the token.");
  EXPECT_EQ(boxes.Shown()[0].style & foundation::MB_ICONMASK, foundation::MB_ICONERROR);
  // A name whose label would not fit the listing's label buffer is refused alike.
  EXPECT_FALSE(Write(api, serial, std::string(1020, 'n'), kKeyA));
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(prompts.entered.size(), 1u);
  const std::string objects = hsm.Tool("--login --pin 1234 --list-objects --type data");
  EXPECT_NE(objects.find(tokens::MakeTokenObjectLabel("W1000")), std::string::npos);
  EXPECT_EQ(objects.find(tokens::MakeTokenObjectLabel("W1001")), std::string::npos) << objects;
  EXPECT_EQ(objects.find(std::string(1020, 'n')), std::string::npos);
}

// ReadId of a name held by several objects: the same key is read as one; different
// keys cannot be told apart by the name alone, so nothing is read and the box says
// why; an object whose value cannot be read back, or is half-written, is passed over,
// as in the listing. Half-written values alone are no ID yet: the box asks for a token
// that holds it.
TEST_F(Pkcs11Test, ReadIdOfANameHeldBySeveralObjects) {
  TSoftHsm hsm;
  const std::string serial = hsm.InitToken("Twins");
  const std::string big(1100, 'b');
  const std::string cutA = kKeyA.substr(0, kKeyA.size() - 1);
  struct Case {
    const char* name;
    std::vector<std::string> values;
    const char* read;  // the key read, or nullptr when the read is refused
    bool missing = false;  // refused as not on the token (else as several keys)
  };
  const Case cases[] = {
      {"same", {kKeyA, kKeyA, kKeyA}, "A"},
      {"differ", {kKeyA, kKeyB}, nullptr},
      {"differ later", {kKeyB, kKeyB, kKeyA}, nullptr},
      {"one too big", {big, kKeyB}, "B"},
      {"half-written beside", {"", kKeyB, cutA, std::string(8, '\0')}, "B"},
      {"only half-written", {cutA, ""}, nullptr, true},
  };
  for (const Case& c : cases)
    for (const std::string& value : c.values) ToolWriteObject(hsm, tokens::MakeTokenObjectLabel(c.name), value);
  TPKCS11TokenAPI api;
  chooser.serial = serial;
  prompts.answers = {"1234"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    foundation::TSecureBytes data;
    std::string from;
    testsupport::ScriptedMessageBoxes shown;
    EXPECT_EQ(api.ReadId(nullptr, c.name, data, from), c.read != nullptr);
    if (c.read) {
      EXPECT_EQ(std::string(data.view()), *c.read == 'A' ? kKeyA : kKeyB);
      EXPECT_EQ(from, serial);
      EXPECT_EQ(shown.Count(), 0u);
    } else {
      EXPECT_TRUE(data.empty());
      EXPECT_TRUE(from.empty());
      ASSERT_EQ(shown.Count(), 1u);
      EXPECT_EQ(Text(shown.Shown()[0]),
                c.missing ? "Please insert a token containing Vesperon ID for \"" + std::string(c.name) + "\"."
                          : "Cannot read Vesperon ID for \"" + std::string(c.name) +
                                "\" from the token.\r\n\r\nThe token holds several different keys under this name.");
      EXPECT_EQ(shown.Shown()[0].style & foundation::MB_ICONMASK, foundation::MB_ICONERROR);
    }
  }
  EXPECT_EQ(prompts.entered.size(), 1u);
}

// Values that a write cut short leaves (nothing, the key less its last byte, zeros)
// are not listed, and a write of the name destroys them before it creates the ID,
// never those of another name.
// Anything that begins with a whole tree (another kind of key, the key followed by
// more bytes) is listed and never destroyed by a write; nor is a value that cannot be
// read, whatever it holds.
TEST_F(Pkcs11Test, HalfWrittenValuesAreNotListedAndAWriteReplacesThem) {
  TSoftHsm hsm;
  const std::string serial = hsm.InitToken("Halves");
  int status = 0;
  const std::string ed25519 = pkcs11test::Run("openssl genpkey -algorithm ed25519 -outform DER", &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(ed25519.size(), 48u);
  struct Case {
    const char* name;
    std::string value;
    bool listed;    // the listing shows it
    bool replaced;  // a write of the name destroys it
  };
  const Case cases[] = {
      {"empty", "", false, true},
      {"cut", kKeyB.substr(0, kKeyB.size() - 1), false, true},
      {"cut header", kKeyB.substr(0, 1), false, true},
      {"zeros", std::string(kKeyB.size(), '\0'), false, true},
      {"ed25519", ed25519, true, false},
      {"trailing", kKeyB + std::string("\x05\x00", 2), true, false},
      {"zeros too long to read", std::string(1100, '\0'), false, false},
  };
  ToolWriteObject(hsm, tokens::MakeTokenObjectLabel("Keep"), kKeyB);
  for (const Case& c : cases) ToolWriteObject(hsm, tokens::MakeTokenObjectLabel(c.name), c.value);
  TPKCS11TokenAPI api;
  chooser.serial = serial;
  prompts.answers = {"1234"};
  TListing l = List(api, serial);
  ASSERT_TRUE(l.ready);
  EXPECT_EQ(l.keys["Keep"], std::vector<std::string>{kKeyB});
  for (const Case& c : cases) EXPECT_EQ(l.keys.count(c.name), c.listed ? 1u : 0u) << c.name;

  // A write replaces only what is under its own label: after the first name's write,
  // every other label keeps its object, half-written or not.
  const auto others = std::next(std::begin(cases));
  ASSERT_TRUE(Write(api, serial, cases[0].name, kKeyA));
  for (auto c = others; c != std::end(cases); ++c)
    EXPECT_EQ(ObjectsLabelled(hsm, tokens::MakeTokenObjectLabel(c->name)), 1u) << c->name;
  for (auto c = others; c != std::end(cases); ++c) ASSERT_TRUE(Write(api, serial, c->name, kKeyA)) << c->name;
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(prompts.entered.size(), 1u);
  l = List(api, serial);
  EXPECT_EQ(l.keys["Keep"], std::vector<std::string>{kKeyB});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ObjectsLabelled(hsm, tokens::MakeTokenObjectLabel(c.name)), c.replaced ? 1u : 2u);
    // The old value, where it stays and can be listed, is listed beside the new ID.
    std::vector<std::string> listed = l.keys[c.name];
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected{kKeyA};
    if (c.listed) expected.push_back(c.value);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
  }
}

// Delete ID destroys exactly the objects of the name whose value the caller's check
// accepts; those it refuses stay, each value untouched, and one warning counts them.
TEST_F(Pkcs11Test, DeleteIdDestroysOnlyWhatTheCheckAccepts) {
  TSoftHsm hsm;
  const std::string serial = hsm.InitToken("Checked");
  const std::string kKeyC = PrivateKeyInfo("\x55\x55\x55\x55\x55\x55\x55\x55");
  struct Case {
    const char* name;
    std::vector<std::string> values;
    std::vector<std::string> accepted;  // the values the check accepts
    std::vector<std::string> left;      // the values of the objects left
  };
  const Case cases[] = {
      {"one of each", {kKeyA, kKeyB}, {kKeyA}, {kKeyB}},
      {"refused first", {kKeyB, kKeyA}, {kKeyA}, {kKeyB}},
      {"two refused", {kKeyC, kKeyA, kKeyB}, {kKeyA}, {kKeyB, kKeyC}},
      {"all accepted", {kKeyA, kKeyB}, {kKeyA, kKeyB}, {}},
      {"none accepted", {kKeyA}, {}, {kKeyA}},
  };
  for (const Case& c : cases)
    for (const std::string& value : c.values) ToolWriteObject(hsm, tokens::MakeTokenObjectLabel(c.name), value);
  TPKCS11TokenAPI api;
  prompts.answers = {"1234"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tokens::TiKeyId id;
    id.Name = c.name;
    std::vector<std::string> asked;
    testsupport::ScriptedMessageBoxes shown;
    EXPECT_TRUE(api.DeleteId(nullptr, id, serial, [&](const foundation::TSecureBytes& value) {
      asked.emplace_back(value.view());
      return std::find(c.accepted.begin(), c.accepted.end(), asked.back()) != c.accepted.end();
    }));
    // The check was asked of every object of the name, once each, with its value.
    std::vector<std::string> values = c.values;
    std::sort(values.begin(), values.end());
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, values);
    std::vector<std::string> left = List(api, serial).keys[c.name], expected = c.left;
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    if (c.left.empty()) {
      EXPECT_EQ(shown.Count(), 0u);
      continue;
    }
    ASSERT_EQ(shown.Count(), 1u);
    const std::string quoted = "\"" + std::string(c.name) + "\"";
    EXPECT_EQ(Text(shown.Shown()[0]),
              c.left.size() == 1
                  ? "1 object under the name of the ID " + quoted +
                        " was left on the token: its value is not a key that the ID store holds for this name."
                  : std::to_string(c.left.size()) + " objects under the name of the ID " + quoted +
                        " were left on the token: their values are not keys that the ID store holds for this name.");
    EXPECT_EQ(shown.Shown()[0].style & foundation::MB_ICONMASK, foundation::MB_ICONWARNING);
  }
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(Pkcs11Test, UninitialisedTokenIsInitialisedWithAUtf8Label) {
  TSoftHsm hsm;
  std::vector<TListedToken> listed = hsm.ListTokens();
  ASSERT_EQ(listed.size(), 1u);
  ASSERT_FALSE(listed[0].initialized);
  TPKCS11TokenAPI api;
  boxes.QueueAnswer(foundation::IDYES);  // "The token has not yet been initialised ..."
  // SO PIN, user PIN, label (two blanks, 31 letters and an e with acute in the ANSI
  // code page: 33 bytes of UTF-8, cut before the accented letter), then the login.
  const std::string label = "  " + std::string(31, 'k') + "\xE9  ";
  prompts.answers = {"87654321", "24680", label, "24680"};
  const TListing l = List(api, "");
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(Text(boxes.Shown()[0]), foundation::MsgTextA(184));
  ASSERT_EQ(prompts.chosen.size(), 2u);
  EXPECT_EQ(prompts.chosen[0].title, u"Please enter new Security Officer PIN");
  EXPECT_EQ(prompts.chosen[1].title, u"Please enter new User PIN");
  EXPECT_EQ(prompts.chosen[0].maxLength, 255);
  ASSERT_TRUE(l.result);
  EXPECT_TRUE(l.ready);
  EXPECT_EQ(l.tokenName, foundation::AnsiToWide(std::string(31, 'k')));

  listed = hsm.ListTokens();
  const auto made = std::find_if(listed.begin(), listed.end(), [](const TListedToken& t) { return t.initialized; });
  ASSERT_NE(made, listed.end());
  EXPECT_EQ(made->label, std::string(31, 'k'));
  int status = 0;
  const std::string token = " --token-label " + std::string(31, 'k');
  std::string out = hsm.Tool("--login --pin 24680 --list-objects" + token, &status);
  EXPECT_EQ(status, 0) << out;
  out = hsm.Tool("--login --login-type so --so-pin 87654321 --change-pin --new-pin 11223344" + token, &status);
  EXPECT_EQ(status, 0) << out;
}

TEST_F(Pkcs11Test, UninitialisedUserPinIsSetByTheSecurityOfficer) {
  TSoftHsm hsm;
  int status = 0;
  const std::string out = hsm.Tool("--init-token --slot-index 0 --label NoUserPin --so-pin 87654321", &status);
  ASSERT_EQ(status, 0) << out;
  std::string serial;
  for (const TListedToken& t : hsm.ListTokens()) {
    if (t.label == "NoUserPin") serial = t.serial;
  }
  ASSERT_FALSE(serial.empty());
  TPKCS11TokenAPI api;
  // The login's PIN, then the new user PIN and the SO PIN that allows setting it.
  prompts.answers = {"1111", "5678", "87654321"};
  const TListing l = List(api, serial);
  ASSERT_TRUE(l.result);
  EXPECT_TRUE(l.ready);
  ASSERT_EQ(prompts.chosen.size(), 1u);
  EXPECT_EQ(prompts.chosen[0].title,
            u"The normal user's PIN has not yet been initialised\r\n\r\nPlease enter new User PIN");
  ASSERT_EQ(prompts.entered.size(), 2u);
  EXPECT_EQ(prompts.entered[1].title, u"Please enter current Token Security Officer PIN");
  EXPECT_EQ(boxes.Count(), 0u);
  status = 0;
  hsm.Tool("--login --pin 5678 --list-objects", &status);
  EXPECT_EQ(status, 0);
}

// On a token whose user PIN was never set, the listing has the Security Officer set it
// and then logs in with it: the Copy ID to Token that follows writes its private
// object without asking again, and the ID is listed and readable with the new PIN.
TEST_F(Pkcs11Test, TheUserPinSetByTheSecurityOfficerIsLoggedInWith) {
  TSoftHsm hsm;
  const std::string serial = hsm.InitTokenWithoutUserPin("NoUserPin");
  ASSERT_FALSE(serial.empty());
  TPKCS11TokenAPI api;
  // The login's PIN, then the new user PIN and the SO PIN that allows setting it.
  prompts.answers = {"1111", "5678", "87654321"};
  ASSERT_TRUE(List(api, serial).ready);
  ASSERT_TRUE(prompts.answers.empty());
  EXPECT_TRUE(Write(api, serial, "Alice", kKeyA));
  EXPECT_EQ(prompts.entered.size(), 2u) << "the write asked for the PIN again";
  EXPECT_EQ(List(api, serial).names, std::vector<std::string>{"Alice"});
  EXPECT_EQ(boxes.Count(), 0u);

  const std::string out = hsm.Dir() / "alice.der";
  int status = 0;
  hsm.Tool("--login --pin 5678 --read-object --type data --label " +
               Quote(tokens::MakeTokenObjectLabel("Alice")) + " -o " + Quote(out),
           &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(testsupport::ReadFile(out), kKeyA);
}

// A PIN change closes every cached session: before it, so that it can log in although
// the ID operations left logged-in sessions behind; after it, so that the next
// operation asks for the (new) PIN rather than working on as the user of before.
TEST_F(Pkcs11Test, APinChangeClosesTheSessionsAndTheNextOperationAsksForThePin) {
  TSoftHsm hsm;
  const std::string serial = hsm.InitToken("Change");
  TPKCS11TokenAPI api;
  prompts.answers = {"1234"};
  ASSERT_TRUE(Write(api, serial, "Alice", kKeyA));
  ASSERT_EQ(List(api, serial).names, std::vector<std::string>{"Alice"});
  ASSERT_EQ(prompts.entered.size(), 1u);  // the token is logged in from here on

  bool flag = true;
  ASSERT_TRUE(api.ChangeUserPin(nullptr, serial, foundation::TShortString("1234"),
                                foundation::TShortString("5678"), flag))
      << std::hex << api.LastRv();
  EXPECT_FALSE(flag);

  prompts.answers = {"5678"};
  EXPECT_EQ(List(api, serial).names, std::vector<std::string>{"Alice"});
  ASSERT_EQ(prompts.entered.size(), 2u) << "the listing after the PIN change ran without a login";
  EXPECT_TRUE(prompts.answers.empty());
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(Pkcs11Test, NoPromptKindReportsThatALoginIsNeeded) {
  TSoftHsm hsm;
  const std::string serial = hsm.InitToken("Quiet");
  TPKCS11TokenAPI api;
  ASSERT_TRUE(api.InitLibrary());
  uint8_t out = 0;
  CK_RV rc = 0xFF;
  tokens::TSession* s = api.OpenSession(&serial, nullptr, tokens::kKindNoPrompt, out, 0, 63, nullptr, rc);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(out, tokens::kOutTokenFound | tokens::kOutLoginNeeded);
  EXPECT_EQ(rc, CKR_OK);
  EXPECT_TRUE(prompts.entered.empty());
  // The cached session comes back for the same request; a serial with a blank before
  // it names no token.
  EXPECT_EQ(api.OpenSession(&serial, nullptr, tokens::kKindNoPrompt, out, 0, 63, nullptr, rc), s);
  EXPECT_EQ(out, tokens::kOutTokenFound);
  const std::string blank = " " + serial;
  EXPECT_EQ(api.OpenSession(&blank, nullptr, tokens::kKindNoPrompt, out, 0, 63, nullptr, rc), nullptr);
  EXPECT_EQ(out, 0);
  // A cancelled PIN prompt: found and cancelled, no session, nothing shown.
  prompts.answers = {std::nullopt};
  EXPECT_EQ(api.OpenSession(&serial, nullptr, tokens::kKindReadWrite, out, 2016, 63, nullptr, rc), nullptr);
  EXPECT_EQ(out, tokens::kOutTokenFound | tokens::kOutCancelled);
  EXPECT_EQ(boxes.Count(), 0u);
  // Neither or both of serial and slot: no session.
  const CK_SLOT_ID slot = s->SlotId();
  EXPECT_EQ(api.OpenSession(&serial, &slot, tokens::kKindNoPrompt, out, 0, 63, nullptr, rc), nullptr);
  EXPECT_EQ(api.OpenSession(nullptr, nullptr, tokens::kKindNoPrompt, out, 0, 63, nullptr, rc), nullptr);
}

}  // namespace
}  // namespace pkcs11test
