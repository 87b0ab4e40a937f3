// The wave output ring against the scripted wave device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/heap.h"
#include "shell/wave.h"
#include "shell_test_util.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct CandidateRow {
  int32_t index;
  uint32_t rate;
  uint16_t channels;
  uint16_t bits;
  // Channels times bits / 8, the bytes of one sample across all channels.
  uint16_t block_align;
  uint32_t bytes_per_second;
  // Two seconds of sound divided by the 63 buffers: 2 x 132300 / 63 = 4200 for candidate 0.
  uint32_t buffer_size;
};

// The rows stand in the order in which wave_open tries the formats, and index must equal the
// position, because the test derives the number of queries from it. Rates go 33075, 44100, 22050;
// within each rate 16 bits come before 8 and stereo before mono.
const CandidateRow candidate_rows[] = {
    {0, 33075, 2, 16, 4, 132300, 4200}, {1, 33075, 1, 16, 2, 66150, 2100},
    {2, 33075, 2, 8, 2, 66150, 2100},   {3, 33075, 1, 8, 1, 33075, 1050},
    {4, 44100, 2, 16, 4, 176400, 5600}, {5, 44100, 1, 16, 2, 88200, 2800},
    {6, 44100, 2, 8, 2, 88200, 2800},   {7, 44100, 1, 8, 1, 44100, 1400},
    {8, 22050, 2, 16, 4, 88200, 2800},  {9, 22050, 1, 16, 2, 44100, 1400},
    {10, 22050, 2, 8, 2, 44100, 1400},  {11, 22050, 1, 8, 1, 22050, 700},
};

void PrintTo(const CandidateRow& row, std::ostream* os) {
  *os << "candidate " << row.index << ": " << row.rate << " Hz, " << row.channels << " ch, "
      << row.bits << " bits";
}

// accepts_only receives nothing but the offered format, so the wanted one is passed through this
// global, which must be set before wave_open runs.
WaveFormat only_format;
bool accepts_only(const WaveFormat* f) {
  // Rate, channels and bits are enough, since no two candidates agree in all three.
  return f->nSamplesPerSec == only_format.nSamplesPerSec &&
         f->nChannels == only_format.nChannels && f->wBitsPerSample == only_format.wBitsPerSample;
}

bool accepts_nothing(const WaveFormat*) { return false; }

// The line holds the address of wave_ring[k], so a match proves which header was passed and not
// merely that the call was made.
std::string header_line(const char* call, int32_t k) {
  return std::string(call) + "(wave_device, header=" + pointer_text(&wave_ring[k]) +
         ", size=" + std::to_string(sizeof(WaveHeader)) + ")";
}

// The three calls with which wave_pump queues header k.
void expect_queue_calls(const std::vector<std::string>& lines, size_t at, int32_t k) {
  // Guards the three reads below. A failed ASSERT leaves only this helper, and the calling test
  // carries on.
  ASSERT_GE(lines.size(), at + 3);
  EXPECT_EQ(lines[at], header_line("wave_out_unprepare_header", k));
  EXPECT_EQ(lines[at + 1], header_line("wave_out_prepare_header", k));
  EXPECT_EQ(lines[at + 2], header_line("wave_out_write", k));
}

class WaveCandidate : public ::testing::TestWithParam<CandidateRow> {};

TEST_P(WaveCandidate, DeviceTakingOnlyThisFormatIsOpenedInItWithItsBufferSize) {
  const CandidateRow& row = GetParam();
  const WaveFormat f = wave_candidate(row.index);
  EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(f.nSamplesPerSec, row.rate);
  EXPECT_EQ(f.nChannels, row.channels);
  EXPECT_EQ(f.wBitsPerSample, row.bits);
  EXPECT_EQ(f.nBlockAlign, row.block_align);
  EXPECT_EQ(f.nAvgBytesPerSec, row.bytes_per_second);

  only_format = f;
  scripted_wave_accepts = accepts_only;
  wave_open();
  ASSERT_NE(wave_device, nullptr);
  EXPECT_EQ(wave_buffer_size, row.buffer_size);
  EXPECT_EQ(scripted_wave_format.nSamplesPerSec, row.rate);
  EXPECT_EQ(scripted_wave_format.nChannels, row.channels);
  EXPECT_EQ(scripted_wave_format.wBitsPerSample, row.bits);
  // 63 buffers hold exactly two seconds.
  EXPECT_EQ(wave_buffer_size * 63, 2 * row.bytes_per_second);

  // One query per refused candidate, then the query and the open.
  const std::vector<std::string> opens = log_lines_of({"wave_out_open"});
  // Candidate 3 gives 5 lines: queries for 0 to 3, then the open. The ASSERT also keeps the
  // indexing below within the list.
  ASSERT_EQ(opens.size(), static_cast<size_t>(row.index + 2));
  // Runs up to and including row.index, because the accepted format is queried before it is
  // opened.
  for (int32_t i = 0; i <= row.index; ++i) {
    const WaveFormat c = wave_candidate(i);
    const std::string query = "wave_out_open(null, device=0xffffffff, rate=" +
                              std::to_string(c.nSamplesPerSec) +
                              ", channels=" + std::to_string(c.nChannels) +
                              ", bits=" + std::to_string(c.wBitsPerSample) +
                              ", align=" + std::to_string(c.nBlockAlign) +
                              ", bytes_per_sec=" + std::to_string(c.nAvgBytesPerSec) +
                              ", callback=0, instance=0, flags=0x1)";
    EXPECT_EQ(opens[i], query);
  }
  // Only the out argument and the flags are checked on the real open; its format was already
  // compared through scripted_wave_format.
  EXPECT_NE(opens.back().find("wave_out_open(out, device=0xffffffff"), std::string::npos);
  EXPECT_NE(opens.back().find("flags=0x0)"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, WaveCandidate, ::testing::ValuesIn(candidate_rows),
                         [](const ::testing::TestParamInfo<CandidateRow>& info) {
                           return "Candidate" + std::to_string(info.param.index);
                         });

TEST(WaveOpen, DeviceTakingEverythingGets33075StereoSixteenBitsAndDoneHeaders) {
  wave_open();
  ASSERT_NE(wave_device, nullptr);
  EXPECT_EQ(scripted_wave_format.nSamplesPerSec, 33075u);
  EXPECT_EQ(scripted_wave_format.nChannels, 2);
  EXPECT_EQ(scripted_wave_format.wBitsPerSample, 16);
  EXPECT_EQ(wave_buffer_size, 4200u);
  // One allocation for each buffer of the ring.
  EXPECT_EQ(heap_calls, 63u);
  for (int32_t k = 0; k < wave_ring_size; ++k) {
    // Compares the whole flag word, so no other bit may be set. Starting out as done is what lets
    // the first wave_pump treat every header as free to queue.
    EXPECT_EQ(wave_ring[k].dwFlags.load(), WHDR_DONE) << k;
    EXPECT_NE(wave_ring_buffers[k], nullptr) << k;
    // The data fields are filled only when the header is queued.
    EXPECT_EQ(wave_ring[k].lpData, nullptr) << k;
    EXPECT_EQ(wave_ring[k].dwBufferLength, 0u) << k;
  }
  EXPECT_EQ(scripted_wave_queued(), 0);
}

TEST(WaveOpen, CandidatePassingTheQueryButFailingTheOpenIsSkipped) {
  scripted_fail("wave_out_open", 2);  // the real open of candidate 0
  wave_open();
  ASSERT_NE(wave_device, nullptr);
  EXPECT_EQ(scripted_wave_format.nChannels, 1);
  EXPECT_EQ(scripted_wave_format.nSamplesPerSec, 33075u);
  EXPECT_EQ(wave_buffer_size, 2100u);
  // The query and failed open of candidate 0, then the query and open of candidate 1.
  EXPECT_EQ(scripted_calls("wave_out_open"), 4u);
}

TEST(WaveOpen, NoCandidateLeavesNoDeviceZeroHeadersAndNoLaterPlatformCalls) {
  for (WaveHeader& h : wave_ring) {
    // Every field is made non-zero first, so the zeros checked below must come from wave_open and
    // not from the ring's initial state.
    h.lpData = reinterpret_cast<uint8_t*>(&h);
    h.dwBufferLength = 7;
    h.dwBytesRecorded = 7;
    h.dwUser = 7;
    h.dwFlags.store(WHDR_DONE);
    h.dwLoops = 7;
    h.lpNext = &h;
    h.reserved = 7;
  }
  scripted_wave_accepts = accepts_nothing;
  wave_open();
  EXPECT_EQ(wave_device, nullptr);
  // Twelve refused queries and no real open.
  EXPECT_EQ(scripted_calls("wave_out_open"), 12u);
  EXPECT_EQ(heap_calls, 0u);
  for (const WaveHeader& h : wave_ring) {
    EXPECT_EQ(h.lpData, nullptr);
    EXPECT_EQ(h.dwBufferLength, 0u);
    EXPECT_EQ(h.dwBytesRecorded, 0u);
    EXPECT_EQ(h.dwUser, 0u);
    EXPECT_EQ(h.dwFlags.load(), 0u);
    EXPECT_EQ(h.dwLoops, 0u);
    EXPECT_EQ(h.lpNext, nullptr);
    EXPECT_EQ(h.reserved, 0u);
  }

  scripted_log_clear();
  wave_pump();
  wave_close();
  EXPECT_THAT(log_lines(), IsEmpty());
}

TEST(WaveOpen, FailedAllocationStopsTheRingAndItsHeaderIsNeverQueued) {
  heap_fail_at = 5;  // buffer 4
  wave_open();
  ASSERT_NE(wave_device, nullptr);
  for (int32_t k = 0; k < 4; ++k) EXPECT_NE(wave_ring_buffers[k], nullptr) << k;
  // The header is marked done although its buffer is missing, so the done flag alone does not make
  // a header usable; wave_pump has to stop here because of the null buffer.
  EXPECT_EQ(wave_ring[4].dwFlags.load(), WHDR_DONE);
  EXPECT_EQ(wave_ring_buffers[4], nullptr);
  for (int32_t k = 5; k < wave_ring_size; ++k) {
    // Set-up ended at the failed allocation, so these headers never received their done flag.
    EXPECT_EQ(wave_ring[k].dwFlags.load(), 0u) << k;
    EXPECT_EQ(wave_ring_buffers[k], nullptr) << k;
  }

  scripted_log_clear();
  wave_pump();
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 12u);  // headers 0..3
  for (int32_t k = 0; k < 4; ++k) expect_queue_calls(lines, 3 * k, k);
  EXPECT_EQ(wave_ring_index, 4);
  EXPECT_EQ(scripted_wave_queued(), 4);
}

TEST(WavePump, FirstPumpQueuesAllHeadersInOrderAndStopsAtHeaderZero) {
  wave_open();
  scripted_log_clear();
  wave_pump();
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 3u * 63);
  for (int32_t k = 0; k < wave_ring_size; ++k) {
    expect_queue_calls(lines, 3 * k, k);
    EXPECT_EQ(wave_ring[k].lpData, wave_ring_buffers[k]);
    EXPECT_EQ(wave_ring[k].dwBufferLength, 4200u);
    EXPECT_EQ(wave_ring[k].dwLoops, 0u);
    EXPECT_EQ(scripted_wave_queued_at(k), &wave_ring[k]);
  }
  // After header 62 the index wraps to 0. That header was queued at the start of this same walk
  // and is no longer done, which ends the walk.
  EXPECT_EQ(wave_ring_index, 0);
}

TEST(WavePump, HeaderZeroStillQueuedStopsThePumpEvenWhenLaterOnesFinished) {
  wave_open();
  wave_pump();
  for (int32_t k = 1; k < wave_ring_size; ++k) {
    ASSERT_TRUE(scripted_wave_finish_header(&wave_ring[k]));
  }
  scripted_log_clear();
  wave_pump();
  // The pump looks at the header under wave_ring_index and does not skip ahead, even with 62
  // finished ones behind it. Skipping would queue the buffers out of ring order.
  EXPECT_THAT(log_lines(), IsEmpty());
  EXPECT_EQ(wave_ring_index, 0);
}

TEST(WavePump, RequeuesTheFinishedHeadersFromZeroAndStopsAtTheFirstUnfinished) {
  wave_open();
  wave_pump();
  ASSERT_EQ(scripted_wave_finish(10), 10);
  scripted_log_clear();
  wave_pump();
  const std::vector<std::string> lines = log_lines();
  // Ten headers with three calls each.
  ASSERT_EQ(lines.size(), 30u);
  for (int32_t k = 0; k < 10; ++k) expect_queue_calls(lines, 3 * k, k);
  EXPECT_EQ(wave_ring_index, 10);
  // Headers 10..62, then 0..9 again.
  ASSERT_EQ(scripted_wave_queued(), 63);
  // Headers 10 to 62 fill positions 0 to 52, so the requeued header 0 comes next, at 53.
  EXPECT_EQ(scripted_wave_queued_at(53), &wave_ring[0]);
}

// The device finishes header 0 while the 63rd write is being made.
void finish_header_zero_during_last_write(const char* call) {
  // The 63rd write is the one for header 62, so header 0 is done again just before the index wraps
  // round to it.
  if (std::strcmp(call, "wave_out_write") == 0 && scripted_calls("wave_out_write") == 63) {
    scripted_wave_finish_header(&wave_ring[0]);
  }
}

TEST(WavePump, HeaderZeroFinishedBeforeTheWalkComesBackIsQueuedAgain) {
  wave_open();
  scripted_log_clear();
  scripted_hook = finish_header_zero_during_last_write;
  wave_pump();
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 3u * 64);
  expect_queue_calls(lines, 3 * 63, 0);
  // Header 0 went out twice, making 64 rounds of three calls, and the walk then stopped at header
  // 1, which is still queued.
  EXPECT_EQ(wave_ring_index, 1);
}

TEST(WavePump, FailedWriteLeavesTheHeaderNotDoneSoTheNextPumpStopsThere) {
  wave_open();
  scripted_fail("wave_out_write", 3);  // header 2
  wave_pump();
  EXPECT_EQ(wave_ring[2].dwFlags.load() & WHDR_DONE, 0u);
  // The walk did not end at the refused write: headers 0, 1 and 3 to 62 are queued.
  EXPECT_EQ(scripted_wave_queued(), 62);
  scripted_wave_finish(2);  // headers 0 and 1
  scripted_log_clear();
  wave_pump();
  // Two finished headers with three calls each, and none for header 2.
  EXPECT_EQ(log_lines().size(), 6u);
  EXPECT_EQ(wave_ring_index, 2);
}

TEST(WaveClose, UnpreparesEveryHeaderInOrderThenClosesAndKeepsTheHandle) {
  wave_open();
  WaveDevice* device = wave_device;
  scripted_log_clear();
  wave_close();
  const std::vector<std::string> lines = log_lines();
  // 63 unprepare calls and the close. The ASSERT keeps lines[63] within range.
  ASSERT_EQ(lines.size(), 64u);
  for (int32_t k = 0; k < wave_ring_size; ++k) {
    EXPECT_EQ(lines[k], header_line("wave_out_unprepare_header", k));
  }
  EXPECT_EQ(lines[63], "wave_out_close(wave_device)");
  // The handle and the buffers keep their values after closing, so a non-null wave_device does not
  // show that the device is open.
  EXPECT_EQ(wave_device, device);
  for (uint8_t* buffer : wave_ring_buffers) EXPECT_NE(buffer, nullptr);
}

}  // namespace

namespace {

// A fed ring: the device plays the oldest headers a few at a time and every
// walk re-queues what it finished, round after round, so the device never
// runs dry.
TEST(WavePump, EachWalkGoesOnWhereTheLastStoppedSoAFedRingStaysFull) {
  wave_open();
  wave_pump();
  ASSERT_EQ(scripted_wave_queued(), wave_ring_size);
  // 200 rounds of 5 are 1000 headers, which takes the index past the end of the ring 15 times,
  // often in the middle of a walk.
  for (int32_t round = 0; round < 200; ++round) {
    ASSERT_EQ(scripted_wave_finish(5), 5);
    wave_pump();
    ASSERT_EQ(scripted_wave_queued(), wave_ring_size) << "round " << round;
    // Round 12 is the first to wrap: 5 x 13 = 65, so the index stands at 2.
    EXPECT_EQ(wave_ring_index, (5 * (round + 1)) % wave_ring_size);
  }
  // The device still plays the headers in ring order.
  const int32_t oldest = (5 * 200) % wave_ring_size;
  // Here oldest is 1000 % 63 = 55, so the queue must read 55 to 62 and then 0 to 54.
  for (int32_t i = 0; i < wave_ring_size; ++i) {
    EXPECT_EQ(scripted_wave_queued_at(i), &wave_ring[(oldest + i) % wave_ring_size]);
  }
}

}  // namespace
