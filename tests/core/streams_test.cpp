/*
 * Checks TMemoryStream: a read returns only the bytes left before the end and none at or past it,
 * a write overwrites from the position and grows the buffer, and a saved file loads back
 * unchanged, while loading a missing file throws std::runtime_error.
 */
#include "model/uStreams.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

TEST(MemoryStream, ReadStopsAtEndAndWriteGrows) {
  TMemoryStream s;
  s.Write(TBytes{1, 2, 3});
  EXPECT_EQ(s.Size(), 3u);
  s.Seek(1);
  std::uint8_t buf[8] = {};
  EXPECT_EQ(s.Read(buf, sizeof buf), 2u);
  EXPECT_EQ(buf[0], 2);
  EXPECT_EQ(s.Read(buf, 1), 0u);
  s.Seek(10);
  EXPECT_EQ(s.Read(buf, 1), 0u);
  s.Seek(2);
  s.Write(TBytes{9, 9});
  EXPECT_EQ(s.Bytes(), (TBytes{1, 2, 9, 9}));
}

TEST(MemoryStream, FileRoundTripAndMissingFile) {
  TTempDir dir;
  TMemoryStream out(TBytes{0, 255, 10, 13});
  out.SaveToFile(dir.File("x.bin"));
  TMemoryStream in;
  in.LoadFromFile(dir.File("x.bin"));
  EXPECT_EQ(in.Bytes(), out.Bytes());
  EXPECT_THROW(in.LoadFromFile(dir.File("missing")), std::runtime_error);
}
