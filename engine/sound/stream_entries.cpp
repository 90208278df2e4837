// stream_entries.cpp -- the data sources of a stream sound: adding entries from files and memory images.
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/sound/sound_state.h"

namespace tervalo {

namespace {

// The reader's stream is null when the memory stream cannot be opened, and callers test for that.
StreamReader MemoryReaderOver(const void* data, int size) {
  return StreamReader{*GetMemoryStreamOps(), OpenMemoryStream(data, size)};
}

// Clearing the stream makes a second close do nothing.
void CloseReader(StreamReader* reader) {
  if (reader->stream != nullptr && reader->ops.CloseProc != nullptr) reader->ops.CloseProc(reader->stream);
  reader->stream = nullptr;
}

// Opens the entry's source by kind; on failure nothing of the entry is left.
int OpenEntrySource(StreamEntryRecord* entry, const StreamReader* reader, int* consumed) {
  // A file entry's decoder reads straight from the caller's reader, so consumed is 0 and the
  // caller must keep that stream open; the other kinds copy the source and set consumed to 1.
  if (entry->source_kind == SOUND_STORE_FILE) {
    if (OpenSoundDecoder(reader, &entry->decoder) != 0) {
      WriteLogFormat("音声データのオープンに失敗しました");
      return -1;
    }
    *consumed = 0;
    return 0;
  }
  // Memory-held kinds first read the whole source into a new block.
  uint8_t* whole = nullptr;
  int whole_size = 0;
  if (ReadWholeStream(reader, &whole, &whole_size) != 0) {
    WriteLogFormat("音声データの読み込みに失敗しました");
    return -1;
  }
  // PCM entries are decoded whole and rewrapped as a wave image of the raw samples, which replaces
  // the block just read.
  if (entry->source_kind == SOUND_STORE_PCM) {
    StreamReader temporary = MemoryReaderOver(whole, whole_size);
    SoundDecoderRecord decoder{};
    WAVEFORMATEX format{};
    uint8_t* pcm = nullptr;
    int pcm_bytes = 0;
    // The temporary reader and the read block are released on every path, decoded or not.
    bool decoded = temporary.stream != nullptr && OpenSoundDecoder(&temporary, &decoder) == 0;
    if (decoded && DecodeWholeSound(&decoder, &format, &pcm, &pcm_bytes) != 0) decoded = false;
    if (decoded) CloseSoundDecoder(&decoder);
    CloseReader(&temporary);
    FreeTrackedMemory(whole);
    if (!decoded) {
      WriteLogFormat("音声データの変換に失敗しました");
      return -1;
    }
    // The samples are cut to whole blocks: 10 bytes at a block size of 4 keep 8.
    pcm_bytes -= pcm_bytes % format.nBlockAlign;
    int built = BuildWaveImage(&whole, &whole_size, &format, 18, pcm, pcm_bytes);
    FreeTrackedMemory(pcm);
    if (built != 0) return -1;
  }
  // The entry now owns the block and reads it through its own memory reader.
  entry->data = whole;
  entry->data_size = whole_size;
  entry->reader = MemoryReaderOver(whole, whole_size);
  // On failure the entry's reader and block are released, leaving nothing of it.
  if (entry->reader.stream == nullptr || OpenSoundDecoder(&entry->reader, &entry->decoder) != 0) {
    CloseReader(&entry->reader);
    FreeTrackedMemory(entry->data);
    entry->data = nullptr;
    WriteLogFormat("音声データのオープンに失敗しました");
    return -1;
  }
  *consumed = 1;
  return 0;
}

}  // namespace

// Seeks to the end, takes the position as the size, and returns to the start before reading. At
// least one byte is allocated, so an empty stream still yields a block, while a negative size
// fails. The size reported is what was actually read, 0 when the read fails, and the block is the
// caller's to free.
int ReadWholeStream(const StreamReader* reader, uint8_t** block, int* size) {
  reader->ops.SeekProc(reader->stream, 0, 2);
  int bytes = reader->ops.TellProc(reader->stream);
  reader->ops.SeekProc(reader->stream, 0, 0);
  uint8_t* data = bytes >= 0 ? static_cast<uint8_t*>(AllocTrackedMemory(bytes > 0 ? bytes : 1, __FILE__, __LINE__)) : nullptr;
  if (data == nullptr) {
    WriteLogFormat("ストリームの読み込みに必要なメモリの確保に失敗しました");
    return -1;
  }
  int got = bytes > 0 ? reader->ops.ReadProc(data, 1, static_cast<unsigned>(bytes), reader->stream) : 0;
  *block = data;
  *size = got > 0 ? got : 0;
  return 0;
}

// Lays out a RIFF header, a fmt chunk of format_size bytes and a data chunk, with every count
// little-endian; the 28 extra bytes are the tags and sizes around the two chunk bodies. Example:
// format_size 18 and 8 data bytes give 54 bytes, a RIFF size of 46, "data" at 38, its size at 42
// and the samples from 46.
int BuildWaveImage(uint8_t** image, int* size, const WAVEFORMATEX* format, int format_size, const void* data,
                   int data_size) {
  int64_t total = static_cast<int64_t>(format_size) + data_size + 28;
  auto* out = static_cast<uint8_t*>(AllocTrackedMemory(total, __FILE__, __LINE__));
  if (out == nullptr) {
    WriteLogText("仮WAVEファイルイメージ用のメモリ確保に失敗しました\n");
    return -1;
  }
  auto put32 = [](uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  };
  CopyBytes(out, "RIFF", 4);
  put32(out + 4, static_cast<uint32_t>(total - 8));
  CopyBytes(out + 8, "WAVEfmt ", 8);
  put32(out + 16, static_cast<uint32_t>(format_size));
  CopyBytes(out + 20, format, format_size);
  CopyBytes(out + 20 + format_size, "data", 4);
  put32(out + 24 + format_size, static_cast<uint32_t>(data_size));
  CopyBytes(out + 28 + format_size, data, data_size);
  *image = out;
  *size = static_cast<int>(total);
  return 0;
}

// Appends one entry to a stream sound and returns -1, with entry_count unchanged, on any refusal
// or failure. The first entry fixes the format and either shares the buffer of share_handle or
// creates the sound's own. Later entries are accepted only while the sound is a stream, is not
// playing, has room and has the same format.
int AddSreamSound(const StreamReader* reader, int loop_count, int sound, int source_kind, int* consumed,
                  int share_handle) {
  if (g_SoundState.direct_sound == nullptr) return -1;
  SoundLockGuard lock;
  SoundRecord* record = GetSoundRecord(sound);
  if (record == nullptr) return -1;
  if (record->entry_count > 0) {
    const char* refusal = nullptr;
    SoundBufferRecord* buffer = nullptr;
    uint32_t status = 0;
    if (record->kind != SOUND_KIND_STREAM) {
      refusal = "ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n";
    } else if (ClaimStreamBuffer(sound, record, &buffer, 0) == 0 && GetSoundBufferStatus(buffer, &status) == 0 &&
               (status & platform::DSBSTATUS_PLAYING)) {
      refusal = "既に再生中のストリームサウンドデータにデータを追加しようとしました\n";
    } else if (record->entry_count >= STREAM_ENTRY_MAX) {
      refusal = "ストリーム風サウンドの制御データ領域がいっぱいです\n";
    }
    if (refusal != nullptr) {
      WriteLogText(refusal);
      return -1;
    }
  }
  StreamEntryRecord* entry = &record->entries[record->entry_count];
  FillBytes(entry, 0, sizeof(*entry));
  entry->source_kind = source_kind;
  entry->end_frame = -1;
  // Every source is read from its start.
  reader->ops.SeekProc(reader->stream, 0, 0);
  if (OpenEntrySource(entry, reader, consumed) != 0) return -1;
  if (record->entry_count == 0) {
    record->format = entry->decoder.pcm_format;
    SoundRecord* shared = share_handle != -1 ? GetSoundRecord(share_handle) : nullptr;
    // Sharing needs a stream that owns its own buffer and has a byte-for-byte equal format; the
    // sharer joins stream_list and raises the owner's user_count.
    if (shared != nullptr && shared->kind == SOUND_KIND_STREAM && shared->owner == -1 &&
        CompareBytes(&shared->format, &record->format, sizeof(WAVEFORMATEX)) == 0) {
      record->kind = SOUND_KIND_STREAM;
      record->buffer_count = 1;
      InsertHandleLink(&g_SoundState.stream_list.head, &record->list_node, sound, record);
      record->owner = share_handle;
      shared->user_count += 1;
    } else {
      const WAVEFORMATEX& f = record->format;
      int align = f.nBlockAlign;
      // The own buffer holds one second rounded up to whole blocks: 33075 bytes per second at
      // block 6 give 6*5513 = 33078 bytes.
      int per_second = static_cast<int>(f.nAvgBytesPerSec & 0xFFFFFF);
      int bytes = align * ((per_second + align - 1) / align);
      CreateSoundBuffers(-1, &record->format, bytes, 1, 1, sound);
      record->owner = -1;
      record->stream_buffer_bytes = bytes;
      record->frequency = static_cast<int32_t>(f.nSamplesPerSec);
    }
    record->user_count = 0;
    record->claim = -1;
    record->delete_pending = 0;
  } else if (CompareBytes(&entry->decoder.pcm_format, &record->format, sizeof(WAVEFORMATEX)) != 0) {
    CloseSoundDecoder(&entry->decoder);
    CloseReader(&entry->reader);
    FreeTrackedMemory(entry->data);
    entry->data = nullptr;
    WriteLogFormat("フォーマットの違う音声データは同時に使うことは出来ません");
    return -1;
  }
  // Only the low byte is kept, read as signed: -1 stays -1, and 255 also becomes -1.
  entry->loop_count = static_cast<int8_t>(loop_count & 0xFF);
  record->entry_count += 1;
  int64_t frames = 0;
  // The total is recomputed over all entries in 64 bits, then clamped.
  for (int i = 0; i < record->entry_count; ++i) {
    frames += GetDecoderOutputSize(&record->entries[i].decoder) / record->format.nBlockAlign;
  }
  record->total_frames = frames > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(frames);
  return 0;
}

// Opens the file and adds it as an entry. The reader is closed if the add fails and, on success,
// only when the entry copied the data. A file entry keeps the stream inside its decoder, and the
// ownership flag lets CloseEntry close it later.
int AddStreamDataFromFile(const char* path, int loop_count, int sound, int source_kind, int share_handle) {
  if (g_SoundState.direct_sound == nullptr) return -1;
  SoundLockGuard lock;
  if (GetSoundRecord(sound) == nullptr) return -1;
  FileHandle file = OpenFileHandle(path, 0, 1, 0);
  // A zero handle means the file could not be opened.
  if (file == 0) {
    WriteLogFormat("右記のＷＡＶファイルのロードに失敗しました：%s \n", path);
    return -1;
  }
  StreamReader reader{*GetFileStreamOps(), FileHandleToStream(file)};
  int consumed = 0;
  if (AddSreamSound(&reader, loop_count, sound, source_kind, &consumed, share_handle) != 0) {
    CloseReader(&reader);
    WriteLogFormat("右記のＷＡＶファイルのセットアップに失敗しました：%s \n", path);
    return -1;
  }
  SoundRecord* record = GetSoundRecord(sound);
  if (consumed == 1) CloseReader(&reader);
  record->entry_owns_stream[record->entry_count - 1] = 1;
  return 0;
}

// Adds an entry from a caller's memory image. The file kind becomes the compressed kind, so the
// image is always copied into the entry; consumed is then 1 on success, and the temporary reader
// is closed on every outcome.
int AddStreamDataFromMemory(const void* image, int size, int loop_count, int sound, int source_kind, int share_handle) {
  if (g_SoundState.direct_sound == nullptr) return -1;
  SoundLockGuard lock;
  if (GetSoundRecord(sound) == nullptr) return -1;
  StreamReader reader = MemoryReaderOver(image, size);
  if (reader.stream == nullptr) {
    WriteLogFormat("ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
    return -1;
  }
  int consumed = 0;
  if (AddSreamSound(&reader, loop_count, sound, source_kind == SOUND_STORE_FILE ? SOUND_STORE_COMPRESSED : source_kind, &consumed, share_handle) != 0) {
    CloseReader(&reader);
    WriteLogFormat("ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
    return -1;
  }
  SoundRecord* record = GetSoundRecord(sound);
  if (consumed == 1) CloseReader(&reader);
  record->entry_owns_stream[record->entry_count - 1] = 1;
  return 0;
}

}  // namespace tervalo
