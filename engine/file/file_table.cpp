// file_table.cpp -- the file-function table, its forwarders and the file stream set.
#include "engine/file/file_table.h"

#include "engine/file/arc_file.h"

namespace tervalo {

// Filled at load, so files can be read before start-up.
FileFunctionTable g_FileFunctionTable = {
    OpenArcFile,     CloseArcFile,      TellArcFile,       SeekArcFile,
    ReadArcFile,     CheckArcFileEnd,   CheckArcFileIdle,  SetArcDirectory,
    GetArcDirectory, FindFirstArcEntry, FindNextArcEntry,  EndArcFind,
};

namespace {

// No setter exists, so the archive-aware set is always the one chosen.
int g_no_archive = 0;

// The stream pointer of this set is the FileHandle value itself, so each forwarder narrows it back
// with StreamToFileHandle and dispatches through the installed file-function table.
int TellFileStream(void* stream) { return TellFileHandle(StreamToFileHandle(stream)); }
int SeekFileStream(void* stream, int offset, int origin) { return SeekFileHandle(StreamToFileHandle(stream), offset, origin); }
int ReadFileStream(void* buffer, unsigned size, unsigned count, void* stream) {
  return ReadFileHandle(buffer, size, count, StreamToFileHandle(stream));
}
int CheckFileStreamEnd(void* stream) { return CheckFileHandleEnd(StreamToFileHandle(stream)); }
int CheckFileStreamIdle(void* stream) { return CheckFileHandleIdle(StreamToFileHandle(stream)); }
int CloseFileStream(void* stream) { return CloseFileHandle(StreamToFileHandle(stream)); }

// Positional initialisation: the order must stay Tell, Seek, Read, EndCheck, IdleCheck, Close, as
// the fields of StreamOps are declared, or calls land in the wrong function.
const StreamOps g_file_stream_ops = {TellFileStream,     SeekFileStream,      ReadFileStream,
                                     CheckFileStreamEnd, CheckFileStreamIdle, CloseFileStream};

}  // namespace

// The table is copied by value, so a caller's table need not outlive the call. A null table falls
// back to one of the built-in sets. The result is 0 in every case.
int InstallFileFunctionTable(const FileFunctionTable* table) {
  if (table != nullptr) {
    g_FileFunctionTable = *table;
  } else if (g_no_archive == 1) {
    g_FileFunctionTable = *GetPlainFileFunctionTable();
  } else {
    g_FileFunctionTable = *GetArcFileFunctionTable();
  }
  return 0;
}

// Each FileHandle call looks up g_FileFunctionTable at call time, so a table installed later takes
// effect for every call made after it.
FileHandle OpenFileHandle(const char* path, int use_read_cache, int ignored, int async) {
  return g_FileFunctionTable.OpenProc(path, use_read_cache, ignored, async);
}
int CloseFileHandle(FileHandle handle) { return g_FileFunctionTable.CloseProc(handle); }
int TellFileHandle(FileHandle handle) { return g_FileFunctionTable.TellProc(handle); }
int SeekFileHandle(FileHandle handle, int offset, int origin) { return g_FileFunctionTable.SeekProc(handle, offset, origin); }
int ReadFileHandle(void* buffer, unsigned element_size, unsigned element_count, FileHandle handle) {
  return g_FileFunctionTable.ReadProc(buffer, element_size, element_count, handle);
}
int CheckFileHandleEnd(FileHandle handle) { return g_FileFunctionTable.EndCheckProc(handle); }
int CheckFileHandleIdle(FileHandle handle) { return g_FileFunctionTable.IdleCheckProc(handle); }

// Opens without the read cache and with the ignored argument set to 1; any nonzero async is passed
// on as exactly 1.
FileHandle OpenFileForRead(const char* path, int async) {
  return g_FileFunctionTable.OpenProc(path, 0, 1, async != 0 ? 1 : 0);
}

// The set is a static object, so the pointer stays valid for the whole run of the program.
const StreamOps* GetFileStreamOps() { return &g_file_stream_ops; }

}  // namespace tervalo
