// View snapshots: the byte layout, old versions, round trips, and damaged files that must fail
// without touching the view.
#include "io/params_stream.h"
#include "mview/store/entry_record_stream.h"
#include "tests/mview/fake_host.h"
#include "tests/mview/recording_canvas.h"
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// A view on its fake host. The host comes first because the view keeps working with it until it is
// destroyed.
struct Fixture {
  FakeHost host;
  TLumivexMView view{host};
};

// A failed save is reported with the view's own error text. The helper still returns the bytes
// written so far, so the calling test goes on.
Bytes snapshot(TLXCustomMView& v, bool cache = true, bool compressed = false, bool params = false) {
  TLXMemoryStream m;
  EXPECT_TRUE(v.SaveSnapshot(m, cache, compressed, params)) << v.SnapshotError();
  return m.Bytes();
}

bool load(TLXCustomMView& v, const Bytes& b, int classID = TLXCustomMView::kSnapshotClassID) {
  TLXMemoryStream m(b);
  return v.LoadSnapshotEx(m, classID);
}

void le32(Bytes& b, int32_t v) {
  // The cast to unsigned makes the shift well defined for negative values. Low byte first, -1
  // becomes FF FF FF FF.
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
// A byte length followed by the text, without a terminator.
void astr(Bytes& b, const std::string& s) {
  le32(b, (int32_t)s.size());
  b.insert(b.end(), s.begin(), s.end());
}
// An image store without images: 4 bytes of length, 16 of name, 1 of version and 4 of count. These
// 25 bytes are the store size in the offsets used by the tests below.
const Bytes kEmptyStore = [] {
  Bytes b;
  astr(b, "VIRTUALIMAGELIST");
  b.push_back(1);
  le32(b, 0);
  return b;
}();

// A small picture whose pixels say which entry it is.
std::unique_ptr<TLXBitmap> picture(int i) {
  // Sizes run from 6 by 4 to 10 by 6. An entry that came back with its neighbour's picture would
  // differ in size as well as in colour.
  auto b = std::make_unique<TLXBitmap>(6 + i % 5, 4 + i % 3, lx24RGB);
  const uint32_t c = 0x010203u * (uint32_t)(i + 1);
  b->Fill(TRGBA{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255});
  return b;
}

// Everything a snapshot restores, as one comparable record per entry.
struct Seen {
  std::string name, top, info, bottom, dict;
  int tag, id;
  double delay;
  bool checked;
  // The pixel rows one after another, empty for an entry without an image.
  Bytes pixels;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> contents(TLXCustomMView& v) {
  std::vector<Seen> out;
  for (int i = 0; i < v.ImageCount(); ++i) {
    const TLXImageInfo* e = v.Entry(i);
    Seen s{e->Filename, e->TopText, e->InfoText, e->BottomText, e->userDict ? e->userDict->ToJSON() : "",
           e->Tag, e->ID, e->DTime, e->Checked, {}};
    if (e->image) {
      TLXBitmap b;
      // The pixels are read through the image store, so the comparison covers what the store
      // really holds and not just that an image is there.
      v.LXMBitmap().ImageList().CopyToLXBitmap(e->image, b);
      for (int y = 0; y < b.Height(); ++y) {
        auto* row = static_cast<const uint8_t*>(b.GetScanline(y));
        // Only the 3 bytes of each pixel are taken. Scanlines may end in padding whose content
        // means nothing, and it would make equal pictures compare unequal.
        s.pixels.insert(s.pixels.end(), row, row + b.Width() * 3);
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

// Adds n entries with varied details: some lack a bottom text or dictionary, and tags take both
// signs, so absent and present values both pass through a snapshot. The setters count from 0 while
// AppendImage adds at the end, so the details land on the new pictures only if the view starts
// empty.
void fill(TLXCustomMView& v, int n) {
  v.LockUpdate();
  for (int i = 0; i < n; ++i) {
    v.AppendImage(*picture(i));
    v.SetImageFileName(i, "/pics/f" + std::to_string(i) + ".png");
    v.SetImageTopText(i, "top " + std::to_string(i));
    if (i % 3 == 0) v.SetImageBottomText(i, "b\xC3\xA9 " + std::to_string(i));  // non-ASCII
    v.SetImageTag(i, i % 2 ? -i : i * 1000);
    v.SetImageDelayTime(i, 10.5 * i);
    v.SetChecked(i, i % 4 == 1);
    if (i % 7 == 0) {
      v.Entry(i)->userDict = std::make_unique<TLXDictionary>();
      v.Entry(i)->userDict->Insert("k", "v" + std::to_string(i));
    }
  }
  v.UnlockUpdate();
}

void paintAll(TLXCustomMView& v, RecordingCanvas& c) {
  v.Paint(c, TLXRect{0, 0, v.Host().ClientWidth(), v.Host().ClientHeight()});
}

}  // namespace

// Pins the layout byte by byte, so a change that both saving and loading agree on is still
// noticed. Loading the same bytes into a view with one entry also shows that a snapshot replaces
// the entries and does not add to them.
TEST(Snapshot, EmptyViewIsByteExact) {
  Fixture f;
  Bytes want;
  astr(want, "MVIEWSNAPSHOT");
  want.push_back(133);
  le32(want, 100);
  want.push_back(0);  // not compressed
  for (int v : {100, 100, 0, 0, 0, -1, 0}) le32(want, v);  // size, gaps, text margin
  le32(want, 0);       // empty filter
  want.push_back(6);   // filter field: file name without path
  want.push_back(0);   // store type
  want.insert(want.end(), kEmptyStore.begin(), kEmptyStore.end());
  want.push_back(1);   // the cache follows
  want.insert(want.end(), kEmptyStore.begin(), kEmptyStore.end());
  le32(want, 0);       // no entries
  EXPECT_EQ(snapshot(f.view), want);

  Fixture g;
  g.view.AppendImage(8, 8, lx24RGB);
  EXPECT_TRUE(load(g.view, want));
  EXPECT_EQ(g.view.ImageCount(), 0);
}

TEST(Snapshot, TagIsWrittenAsSignExtended64Bits) {
  // The tag is an int in the view but takes 8 bytes in the file. Writing -5 with zeros in the
  // upper half would give 4294967291 to a reader that takes all 64 bits.
  Fixture f;
  f.view.AppendImage();
  f.view.SetImageTag(0, -5);
  const Bytes b = snapshot(f.view, false);
  // header 23, fields 5-14 34, empty store 25, cache flag 1, count 4; then the entry's
  // image index, background, empty file name, ID and delay (24 bytes) come before the tag.
  const size_t at = 23 + 34 + 25 + 1 + 4 + 24;
  // This makes sure that the 8 bytes exist before iterators are formed over them.
  ASSERT_GT(b.size(), at + 8);
  EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + 8), (Bytes{0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  Fixture g;
  ASSERT_TRUE(load(g.view, b)) << g.view.SnapshotError();
  EXPECT_EQ(g.view.ImageTag(0), -5);
  EXPECT_EQ(g.view.Entry(0)->image, nullptr);  // never stored: comes back without pixels
}

// The file carries identifier 7, while LoadSnapshot without an identifier expects the default one.
// The refused load must not have changed the view, and the second load needs a fresh stream
// because the first has already read from its own.
TEST(Snapshot, ClassIdentifierMustMatch) {
  Fixture f;
  fill(f.view, 3);
  TLXMemoryStream m;
  ASSERT_TRUE(f.view.SaveSnapshotEx(m, 7, true, false, false));
  Fixture g;
  fill(g.view, 2);
  const auto before = contents(g.view);
  TLXMemoryStream in(m.Bytes());
  EXPECT_FALSE(g.view.LoadSnapshot(in));
  EXPECT_EQ(contents(g.view), before);
  TLXMemoryStream again(m.Bytes());
  EXPECT_TRUE(g.view.LoadSnapshotEx(again, 7));
  EXPECT_EQ(contents(g.view), contents(f.view));
}

// The 22 bytes of magic, version and class identifier are never packed, so a reader can judge them
// before it inflates anything. The flag at offset 22 then says whether the rest is one zlib
// stream.
TEST(Snapshot, CompressedDiffersOnlyFromTheFlagOn) {
  Fixture f;
  fill(f.view, 20);
  const Bytes plain = snapshot(f.view, true, false), packed = snapshot(f.view, true, true);
  const size_t head = 4 + 13 + 1 + 4;  // magic, version, class identifier
  ASSERT_GT(packed.size(), head + 1);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + head, packed.begin()));
  EXPECT_EQ(plain[head], 0);
  EXPECT_EQ(packed[head], 1);
  // zlib itself must read the body back to the uncompressed bytes.
  Bytes out(plain.size() - head - 1 + 16);
  uLongf outLen = out.size();
  ASSERT_EQ(uncompress(out.data(), &outLen, packed.data() + head + 1, packed.size() - head - 1), Z_OK);
  out.resize(outLen);
  EXPECT_EQ(out, Bytes(plain.begin() + head + 1, plain.end()));
  Fixture g;
  ASSERT_TRUE(load(g.view, packed)) << g.view.SnapshotError();
  EXPECT_EQ(contents(g.view), contents(f.view));
}

TEST(Snapshot, LentImageIsSavedAsNotLent) {
  Fixture f;
  auto b = picture(1);
  f.view.AppendImage(*b);
  // The bitmap stays lent until ReleaseBitmap, so the snapshot is taken in the middle of a loan.
  TLXBitmap* lent = f.view.GetTLXBitmap(0);
  ASSERT_NE(lent, nullptr);
  const Bytes s = snapshot(f.view, false);
  f.view.ReleaseBitmap(0, false);
  const size_t record = 23 + 34 + 25;  // the first record of the image store
  ASSERT_GT(s.size(), record + 48);
  // These bytes of the record have to be zero even though the image is lent while saving. A loan
  // belongs to the running view, and a loaded view could not give it back.
  for (int off : {16, 17, 18, 19, 20, 22, 23}) EXPECT_EQ(s[record + off], 0) << "record byte " << off;
  Fixture g;
  ASSERT_TRUE(load(g.view, s));
  TLXBitmap* again = g.view.GetTLXBitmap(0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Width(), b->Width());
  g.view.ReleaseBitmap(0, false);
}

// Loads a large snapshot into a second view and compares entries, settings, drawing calls and
// finally the bytes of a second save. Both views get the same client size, because the layout and
// so the painted operations depend on it.
TEST(Snapshot, RoundTripOfAThousandEntries) {
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "with the cache" : "without the cache");
    Fixture f;
    f.host.width = 600;
    f.host.height = 500;
    fill(f.view, 1000);
    f.view.SetThumbnailSize(80, 70);
    f.view.SetUpperGap(3);
    f.view.SetTextMargin(2);
    f.view.SetStoreType(lxtThumb);
    // Params go into the file only because the last argument of the save below is true.
    f.view.LXMBitmap().Params(5)->Filename = "/pics/params5.tif";
    // Neither the selection nor the scroll position is part of a snapshot.
    f.view.Deselect();
    f.view.SetViewXY(0, 0);
    RecordingCanvas before;
    paintAll(f.view, before);
    const int made = f.view.DisplayThumbnailsMade();
    // Without any thumbnails made here, the count of 0 expected with the cache would prove
    // nothing.
    ASSERT_GT(made, 0);
    const Bytes b = snapshot(f.view, cache, false, true);

    Fixture g;
    g.host.width = 600;
    g.host.height = 500;
    ASSERT_TRUE(load(g.view, b)) << g.view.SnapshotError();
    EXPECT_EQ(contents(g.view), contents(f.view));
    EXPECT_EQ(g.view.ThumbWidth(), 80);
    EXPECT_EQ(g.view.ThumbHeight(), 70);
    EXPECT_EQ(g.view.UpperGap(), 3);
    EXPECT_EQ(g.view.TextMargin(), 2);
    EXPECT_EQ(g.view.StoreType(), lxtThumb);
    EXPECT_EQ(g.view.LXMBitmap().Params(5)->Filename, "/pics/params5.tif");
    EXPECT_EQ(g.view.CaptionRowHeight(0), f.view.CaptionRowHeight(0));
    EXPECT_EQ(g.view.CaptionRowHeight(1), f.view.CaptionRowHeight(1));
    RecordingCanvas after;
    paintAll(g.view, after);
    // The same picture: every drawing call alike; display thumbnails reused only with the cache.
    ASSERT_EQ(after.ops.size(), before.ops.size());
    for (size_t i = 0; i < after.ops.size(); ++i) {
      EXPECT_EQ(after.ops[i].kind, before.ops[i].kind) << i;
      EXPECT_EQ(after.ops[i].r, before.ops[i].r) << i;
      EXPECT_EQ(after.ops[i].color, before.ops[i].color) << i;
      EXPECT_EQ(after.ops[i].text, before.ops[i].text) << i;
    }
    // With the cache the loaded view paints without making a thumbnail. Without it the view has to
    // make as many as the first one did.
    EXPECT_EQ(g.view.DisplayThumbnailsMade(), cache ? 0 : made);
    // Saving the loaded view again gives the same file.
    EXPECT_EQ(snapshot(g.view, cache, false, true), b);
  }
}

// Writes a snapshot in the form of an older version, field by field as that version had it.
Bytes oldSnapshot(int v, const std::string& name, const std::string& caption, int tag, double delay) {
  TLXMemoryStream m;
  TLXSnapWriter w(m);
  w.AStr("MVIEWSNAPSHOT");
  w.Byte((uint8_t)v);
  // Each condition below marks the version in which a field came in or went out. A field written
  // under the wrong condition shifts everything after it, so the conditions must match those of
  // the loader.
  if (v > 91) w.I32(100);
  w.Byte(0);
  w.I32(90);
  w.I32(60);
  if (v > 2) w.I32(5), w.I32(6);
  if (v >= 80) w.I32(1), w.I32(2);
  // This integer exists only in versions 7 to 90. The loader has to read past it, or the text
  // margin behind it would become 12345.
  if (v > 6 && v <= 90) w.I32(12345);
  if (v > 6) w.I32(3);
  if (v >= 90) w.WStr("");
  if (v > 113) w.Byte(6);
  if (v > 3) w.Byte(0);
  w.Raw(kEmptyStore.data(), (int64_t)kEmptyStore.size());
  w.Byte(0);
  w.I32(1);
  // The entry refers to no image, which lets the store above stay empty.
  w.I32(-1);
  w.I32(0x112233);
  if (v == 1) w.AStr(name);
  else w.WStr(name);
  w.I32(42);
  // Before version 5 the delay was a whole number in 4 bytes, and from then on it is an 8-byte
  // double.
  if (v < 5) w.I32((int32_t)delay);
  else w.Dbl(delay);
  if (v > 132) w.I64(tag);
  else if (v > 5) w.I32(tag);
  for (int row = 0; row < 3; ++row) {
    const std::string text = row == 0 ? caption : "";
    // From version 8 a caption row is its text alone. Older rows wrap the text in a block of other
    // fields, among them a font name, and the loader has to consume the whole block for all three
    // rows.
    if (v > 7) {
      w.WStr(text);
    } else {
      w.Byte(1), w.WStr(text), w.Byte(0), w.I32(7), w.I32(8), w.AStr("Arial"), w.Byte(0), w.Byte(1), w.I32(9);
      w.Byte(0), w.Byte(0), w.Byte(0);
    }
  }
  if (v > 6) w.Byte(1);
  if (v > 8) w.WStr("{\"a\":\"b\"}");
  if (v > 3) w.Byte(0);
  return m.Bytes();
}

// The versions lie on both sides of the changes in the format. A field that a version lacks has to
// come back as its default, for example tag 0 up to version 5 and no dictionary up to version 8.
TEST(Snapshot, OlderVersionsAreRead) {
  struct Case { int v; const char* name; int tag; double delay; };
  const Case cases[] = {{1, "old\xE9.bmp", 0, 40}, {3, "a.gif", 0, 70}, {5, "b.gif", 0, 55.5}, {7, "c.tif", -3, 20},
                        {9, "d.png", 11, 30}, {91, "e.png", -7, 45}, {114, "f.png", 8, 1}, {132, "g.png", -9, 2},
                        {133, "h.png", -5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.v));
    Fixture f;
    // Files before class identifiers existed load whatever identifier is asked for.
    ASSERT_TRUE(load(f.view, oldSnapshot(c.v, c.name, "cap", c.tag, c.delay), c.v <= 91 ? 55 : 100))
        << f.view.SnapshotError();
    ASSERT_EQ(f.view.ImageCount(), 1);
    // Version 1 stored file names as 8-bit text.
    EXPECT_EQ(f.view.ImageFileName(0), c.v == 1 ? "old\xC3\xA9.bmp" : c.name);
    EXPECT_EQ(f.view.ImageTopText(0), "cap");
    EXPECT_EQ(f.view.ImageTag(0), c.v > 5 ? c.tag : 0);
    EXPECT_DOUBLE_EQ(f.view.ImageDelayTime(0), c.v < 5 ? (int)c.delay : c.delay);
    EXPECT_EQ(f.view.Checked(0), c.v > 6);
    EXPECT_EQ(f.view.ImageBackground(0), 0x112233u);
    EXPECT_EQ(f.view.ThumbWidth(), 90);
    EXPECT_EQ(f.view.UpperGap(), c.v > 2 ? 5 : 0);
    EXPECT_EQ(f.view.LeftGap(), c.v >= 80 ? 1 : 0);
    EXPECT_EQ(f.view.TextMargin(), c.v > 6 ? 3 : 0);
    EXPECT_EQ(f.view.Entry(0)->userDict != nullptr, c.v > 8);
  }
}

// Damages one good file at known places or cuts it short. Each load has to fail with an error text
// and leave the entries and settings alone, so the loader may not apply anything to the view
// before the whole file has been read and checked.
TEST(Snapshot, DamagedFilesFailAndLeaveTheViewAsItWas) {
  Fixture src;
  fill(src.view, 6);
  src.view.LXMBitmap().Params(1)->Filename = "p";
  const Bytes good = snapshot(src.view, true, false, true);
  // Offsets into the good file.
  const size_t fields = 23, store = 23 + 34, firstRecord = store + 25;
  // Overwrites bytes in place, so the length and all later offsets stay valid and the patched
  // value is the only damage.
  auto patched = [&](size_t at, Bytes with) {
    Bytes b = good;
    std::copy(with.begin(), with.end(), b.begin() + at);
    return b;
  };
  auto i32 = [](int32_t v) { Bytes b; le32(b, v); return b; };
  struct Case { const char* what; Bytes file; };
  std::vector<Case> cases = {
      {"huge magic length", patched(0, i32(2000000000))},
      {"other magic", patched(4, {'X'})},
      {"future version", patched(17, {134})},
      {"compressed flag 2", patched(22, {2})},
      {"thumbnail width 0", patched(fields, i32(0))},
      {"thumbnail height huge", patched(fields + 4, i32(1 << 30))},
      {"filter length negative", patched(fields + 28, i32(-1))},
      {"filter field past the enumeration", patched(fields + 32, {200})},
      {"store type past the enumeration", patched(fields + 33, {9})},
      {"store version 2", patched(store + 20, {2})},
      {"store count beyond the file", patched(store + 21, i32(1 << 28))},
      {"record block size wrong", patched(firstRecord + 8, {0x01})},
      {"record pixel format wrong", patched(firstRecord + 36, {99})},
      {"empty file", {}},
  };
  // The cuts fall inside the magic's length, the class identifier, the fields, the first image
  // record and the entries, down to a file that lacks just its last byte.
  for (size_t cut : {size_t(3), size_t(20), fields + 10, store + 30, firstRecord + 60, good.size() / 2,
                     good.size() - 30, good.size() - 1})
    cases.push_back({"truncated", Bytes(good.begin(), good.begin() + (long)cut)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    fill(f.view, 2);
    // A width other than the default reveals a loader that resets or overwrites the settings
    // before it fails.
    f.view.SetThumbWidth(77);
    const auto before = contents(f.view);
    EXPECT_FALSE(load(f.view, c.file));
    EXPECT_FALSE(f.view.SnapshotError().empty());
    EXPECT_EQ(contents(f.view), before);
    EXPECT_EQ(f.view.ThumbWidth(), 77);
  }
}

// Entry-level damage, made with the field writer so that the rest of the file stays sound.
TEST(Snapshot, EntryFieldsAreCheckedAgainstTheStores) {
  // Two entries are written against a store that holds a single image, so the valid indexes are -1
  // for none and 0. An image belongs to one entry, so using 0 twice is refused. A delay of NaN is
  // an error, but one that is merely out of range is clamped.
  struct Case { const char* what; int first, second; double delay; uint8_t checked; bool ok; };
  const Case cases[] = {
      {"no images", -1, -1, 5, 0, true},
      {"the stored image", 0, -1, 5, 1, true},
      {"one image for two entries", 0, 0, 5, 0, false},
      {"index past the store", 1, -1, 5, 0, false},
      {"index below -1", -2, -1, 5, 0, false},
      {"delay NaN", -1, -1, std::nan(""), 0, false},
      {"check state 2", -1, -1, 5, 2, false},
      {"delay clamped", -1, -1, -1e300, 0, true},
  };
  TLXVirtualImageList one("ILIST", false);
  one.AddLXBitmap(*picture(0));
  TLXMemoryStream storeBytes;
  one.SaveToStream(storeBytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLXMemoryStream m;
    TLXSnapWriter w(m);
    w.AStr("MVIEWSNAPSHOT"), w.Byte(133), w.I32(100), w.Byte(0);
    for (int v : {100, 100, 0, 0, 0, 0, 0}) w.I32(v);
    w.WStr(""), w.Byte(6), w.Byte(0);
    // The store is written by the image list itself, so it is sound and a refusal can come only
    // from the entry fields.
    w.Raw(storeBytes.Data(), storeBytes.Size());
    w.Byte(0);
    w.I32(2);
    // The two entries differ in their image index alone. The fields follow the order of version
    // 133, ending with check state, dictionary text and a closing byte.
    for (int k = 0; k < 2; ++k) {
      w.I32(k == 0 ? c.first : c.second);
      w.I32(0), w.WStr("n"), w.I32(-1), w.Dbl(c.delay), w.I64(0);
      w.WStr(""), w.WStr(""), w.WStr(""), w.Byte(c.checked), w.WStr(""), w.Byte(0);
    }
    Fixture f;
    EXPECT_EQ(load(f.view, m.Bytes()), c.ok) << f.view.SnapshotError();
    if (c.ok) EXPECT_EQ(f.view.Entry(0)->image != nullptr, c.first == 0);
    // The delay of -1e300 is accepted but must not reach the view as a negative value.
    if (c.ok) EXPECT_GE(f.view.ImageDelayTime(0), 0.0);
  }
}

// The handlers put application data into the snapshot's stream. The snapshot is saved compressed,
// so that data has to pass through the packed body in both directions, and the entries must still
// come back intact around it.
TEST(Snapshot, ExtraDataHandlersRoundTrip) {
  Fixture f;
  fill(f.view, 2);
  TLXMemoryStream m;
  ASSERT_TRUE(f.view.SaveSnapshotEx(m, 100, false, true, false,
                                    [](TLXCustomMView*, TLXStream& s, int version) {
                                      TLXSnapWriter w(s);
                                      w.I32(version);
                                      w.WStr("app data");
                                    }));
  Fixture g;
  int seenVersion = 0;
  std::string seen;
  // Saving leaves the stream at its end, so it has to go back to the start before the same stream
  // can be loaded.
  m.SetPosition(0);
  ASSERT_TRUE(g.view.LoadSnapshotEx(m, 100, [&](TLXCustomMView*, TLXStream& s, int version) {
    TLXSnapReader r(s);
    seenVersion = r.I32();
    seen = r.WStr(100);
    EXPECT_EQ(version, 133);
  })) << g.view.SnapshotError();
  EXPECT_EQ(seenVersion, 133);
  EXPECT_EQ(seen, "app data");
  EXPECT_EQ(contents(g.view), contents(f.view));
}

// Percentages start at 0 and rise. Sorted order together with no equal neighbours means that they
// strictly increase, so a handler is not called again for the same value.
TEST(Snapshot, ProgressCoversTheImageStoreBothWays) {
  Fixture f;
  fill(f.view, 50);
  std::vector<int> saved, loaded;
  f.view.OnProgress = [&](TLXCustomMView*, int per) { saved.push_back(per); };
  const Bytes b = snapshot(f.view);
  Fixture g;
  g.view.OnProgress = [&](TLXCustomMView*, int per) { loaded.push_back(per); };
  ASSERT_TRUE(load(g.view, b));
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.front(), 0);
  EXPECT_TRUE(std::is_sorted(saved.begin(), saved.end()));
  EXPECT_EQ(std::adjacent_find(saved.begin(), saved.end()), saved.end());  // only changes are reported
  EXPECT_TRUE(loaded.empty());  // stores below 10 MiB report nothing while loading
}

TEST(Snapshot, FileSaveReplacesOnlyWhenComplete) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's directory, which matters
  // because the files in it are counted below.
  const fs::path dir = fs::temp_directory_path() / ("lxsnap-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "grid.snp").string();
  Fixture f;
  fill(f.view, 4);
  ASSERT_TRUE(f.view.SaveSnapshot(file, true, true, false)) << f.view.SnapshotError();
  const auto size = fs::file_size(file);
  // A writer that fails half-way (here: the extra-data handler throws) keeps the old file.
  TLXMemoryStream unused;
  // The view grows from 4 to 7 entries, so a partly or wholly replaced file would show in the size
  // and in the entry count.
  fill(f.view, 3);
  // The exception must not leave the save: it comes out as false, with the old file untouched and
  // the temporary one removed.
  EXPECT_FALSE(LXSaveFileAtomically(file, [&](TLXStream& s) {
    return f.view.SaveSnapshotEx(s, 100, true, false, false,
                                 [](TLXCustomMView*, TLXStream&, int) { throw std::runtime_error("disk full"); });
  }));
  EXPECT_EQ(fs::file_size(file), size);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left
  Fixture g;
  ASSERT_TRUE(g.view.LoadSnapshot(file)) << g.view.SnapshotError();
  // Four entries prove that the file still holds the first save and not the larger view of the
  // failed one.
  EXPECT_EQ(g.view.ImageCount(), 4);
  // A missing file and a missing directory are reported through the result; neither throws.
  EXPECT_FALSE(g.view.LoadSnapshot((dir / "missing.snp").string()));
  EXPECT_FALSE(f.view.SaveSnapshot((dir / "no-such-dir" / "x.snp").string()));
  fs::remove_all(dir);
}
