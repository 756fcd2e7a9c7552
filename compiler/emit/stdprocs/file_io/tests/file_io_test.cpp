// The file routines and the formatted text reads and writes in whole compiles through the
// library's start: each lowered to its run-time routines, the writes chained through the file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standard_routine_fixture.h"

namespace {

// The run-time routines the lowering calls, declared and implemented by the test System.
const char* const kFileRuntime[] = {
    "_AssignText", "_AssignFile",  "_ResetText",     "_ResetFile",     "_RewritText",     "_RewritFile",
    "_Append",     "_Close",       "_Erase",         "_eoftext",       "_eoffile",        "_Eoln",
    "_FilePos",    "_FileSize",    "_Seek",          "_Truncate",      "_Rename",         "_BlockRead",
    "_BlockWrite", "_SetTextBuf",  "_UGetDir",       "_LGetDir",       "_SGetDir",        "_readln",
    "_readint64",  "_readlong",    "_ReadUInt64",    "_readrec",       "_readext",        "_readchar",
    "_readwchar",  "_readlstring", "_readustring",   "_readstring",    "_readcstring",    "_readwcstring",
    "_writeln",    "_Flush",       "_writerec",      "_write0uint64",  "_writeuint64",    "_write0long",
    "_writelong",  "_write0int64", "_write0ustring", "_write0string",  "_write0ext",      "_write1ext",
    "_write2ext",  "_write0bool",  "_write0wchar",   "_write0cstring", "_write0wcstring", "_Write0Currency",
    "_Write2Comp"};

// The x86 build writes every real as Extended.
#ifdef QX_TARGET_X86
#define WRITTEN_DOUBLE "(174 D)"
#else
#define WRITTEN_DOUBLE "D"
#endif

struct FileCase {
    const char* source;  // declares routine P
    const char* body;    // P's tree, every operand written out
    std::vector<std::string> messages;
};

class FileIoTest : public StdProcTest {
protected:
    bool Compile(const std::string& text) {
        std::string declarations = "var Input, Output: Text; ";
        std::string bodies;
        for (const char* r : kFileRuntime) {
            declarations += std::string("procedure ") + r + "; ";
            bodies += std::string("procedure ") + r + "; begin end; ";
        }
        return CompileMainUnit(
            "type TR = record N: Integer; end; TRF = file of TR;\n"
            "var T: Text; F: file; R: TRF; I: Integer; C: Cardinal; S: string; A: AnsiString; X: TR;\n" +
                text,
            declarations, bodies);
    }
    void RunCases(const std::vector<FileCase>& cases) {
        for (const FileCase& c : cases) {
            Compile(c.source);
            EXPECT_EQ(Messages(), c.messages) << c.source;
            if (*c.body) EXPECT_EQ(Body("P+"), c.body) << c.source;
        }
    }
};

// The file routines: the file passed by address, a name assigned before Reset and Rewrite, the
// record size of a typed file its element's and of an untyped one 128 unless given.
TEST_F(FileIoTest, FileRoutinesCallTheirRunTimeRoutines) {
    RunCases({
        {"{$I-} procedure P; begin Reset(T, 'x.dat'); Reset(R, 'x.dat'); Reset(F); Rewrite(F, 4); end;",
         "{(173 @AssignFile (34 (33 T) (34 #string))) (173 @ResetText (34 (33 T))) "
         "{(173 @AssignFile (34 (33 R) (34 #string))) (173 @ResetFile (34 (33 R) (34 #4)))} "
         "(173 @ResetFile (34 (33 F) (34 #128))) (173 @RewritFile (34 (33 F) (34 #4)))}",
         {}},
        // An AnsiString name is converted to the default string class.
        {"{$I-} procedure P; begin Rewrite(T, A); end;",
         "{(173 @AssignFile (34 (33 T) (34 (174:string A)))) (173 @RewritText (34 (33 T)))}",
         {"W1057 Implicit string cast from 'AnsiString' to 'string'"}},
        {"procedure P; begin Reset(T, 4); end;", "", {"E2034 Too many actual parameters"}},
        {"procedure P; begin Reset(R, 4); end;", "", {"E2034 Too many actual parameters"}},
        {"{$I-} procedure P; var B: Boolean; begin AssignFile(T, S); Assign(F, S); Close(T); "
         "B := Eof; B := Eof(F); I := FileSize(F); Seek(F, I); end;",
         "{(173 @AssignText (34 (33 T) (34 S (34 #0)))) (173 @AssignFile (34 (33 F) (34 S))) "
         "(173 @Close (34 (33 T))) (35 B (173 @eoftext (34 (33 Input)))) (35 B (173 @eoffile (34 (33 F)))) "
         "(35 I (173 @FileSize (34 (33 F)))) (173 @Seek (34 (33 F) (34 I)))}",
         {}},
        {"{$I-} procedure P; var SS: string[20]; Buf: array[0..99] of AnsiChar; begin GetDir(0, S); "
         "GetDir(3, A); GetDir(0, SS); SetTextBuf(T, Buf); Append(T); end;",
         "{(173 @UGetDir (34 #0 (34 (33 S)))) (173 @LGetDir (34 #3 (34 (33 A)))) "
         "(173 @SGetDir (34 #0 (34 (33 SS) (34 #20)))) (173 @SetTextBuf (34 (33 T) (34 (33 Buf) (34 #100)))) "
         "(173 @Append (34 (33 T)))}",
         {}},
        // BlockRead's result variable is 4 bytes wide; without one nil is passed.
        {"{$I-} procedure P; var Buf: array[0..9] of Byte; begin BlockRead(F, Buf, 10, I); "
         "BlockWrite(F, Buf, 10); end;",
         "{(173 @BlockRead (34 (33 F) (34 (33 Buf) (34 #10 (34 (33 I)))))) "
         "(173 @BlockWrite (34 (33 F) (34 (33 Buf) (34 #10 (34 #const)))))}",
         {}},
        {"procedure P; var Buf: array[0..9] of Byte; W: Word; begin BlockRead(F, Buf, 10, W); end;",
         "",
         {"E2008 Incompatible types"}},
    });
}

// Read and Readln: the item's form chooses the routine; a value read is assigned to the item; a
// record read from a typed file must be of its element type; under $I+ the whole list is checked
// once.
TEST_F(FileIoTest, ReadsByTheFormOfEachItem) {
    RunCases({
        {"{$I-} procedure P; begin Readln; end;", "(173 @readln (34 (33 Input)))", {}},
        {"{$I-} procedure P; begin Read(T, C, I, S, A); end;",
         "{(35 C (173 @readint64 (34 (33 T)))) (35 I (173 @readlong (34 (33 T)))) "
         "(173 @readustring (34 (33 T) (34 (33 S)))) (173 @readlstring (34 (33 T) (34 (33 A) (34 #0))))}",
         {}},
        {"{$I+} procedure P; begin Read(T, I, S); end;",
         "(176 {(35 I (173 @readlong (34 (33 T)))) (173 @readustring (34 (33 T) (34 (33 S))))})",
         {}},
        {"{$I-} procedure P; var SS: string[20]; Z: array[0..9] of AnsiChar; begin Readln(SS, Z); end;",
         "{(173 @readstring (34 (33 Input) (34 (33 SS) (34 #20)))) "
         "(173 @readcstring (34 (33 Input) (34 (33 Z) (34 #9)))) (173 @readln (34 (33 Input)))}",
         {}},
        {"{$I-} procedure P; begin Read(R, X); end;", "(173 @readrec (34 (33 R) (34 (33 X))))", {}},
        {"procedure P; begin Read(R, I); end;", "", {"E2010 Incompatible types: 'TR' and 'Integer'"}},
        {"procedure P; var B: Boolean; begin Read(T, B); end;", "", {"E2055 Illegal type in Read/Readln statement"}},
        {"procedure P; begin Readln(R); end;", "", {"E2008 Incompatible types"}},
    });
}

// A file reached through a field is evaluated once, its address kept in a temporary.
TEST_F(FileIoTest, AFileReachedThroughAFieldIsEvaluatedOnce) {
    RunCases({{"type TH = record G: Text; end; {$I-} procedure P(var H: TH); begin Readln(H.G, I); end;",
               "{(35 \x1 (33 (29 @0 H))) (35 I (173 @readlong (34 \x1))) (173 @readln (34 \x1))}",
               {}}});
}

// Write and Writeln: every call takes the call before it as its file; widths and decimals choose
// the routine; Write of a text file flushes it, of a typed file alone does nothing.
TEST_F(FileIoTest, WritesAreChainedThroughTheFile) {
    RunCases({
        {"{$I-} procedure P; begin Write(T); Write(R); end;", "{(173 @Flush (34 (33 T))) (27)}", {}},
        {"{$I-} procedure P; begin Write(T, C); Write(T, I, S); end;",
         "{(173 @Flush (34 (173 @write0uint64 (34 (33 T) (34 (174 C)))))) "
         "(173 @Flush (34 (173 @write0ustring (34 (173 @write0long (34 (33 T) (34 I))) (34 S)))))}",
         {}},
        {"{$I-} procedure P; var D: Double; begin Writeln(D:8:2, I:4); end;",
         "(173 @writeln (34 (173 @writelong (34 (173 @write2ext (34 (33 Output) (34 " WRITTEN_DOUBLE
         " (34 #8 (34 #2))))) (34 I (34 #4))))))",
         {}},
        {"{$I-} procedure P; begin Write(R, X); end;", "(173 @writerec (34 (33 R) (34 (33 X))))", {}},
        {"procedure P; begin Writeln(F); end;",
         "",
         {"E2054 Illegal type in Write/Writeln statement", "E2008 Incompatible types"}},
        {"procedure P; begin Write(T, X); end;", "", {"E2054 Illegal type in Write/Writeln statement"}},
        {"procedure P; begin Write(T, S:2:1); end;", "", {"E2054 Illegal type in Write/Writeln statement"}},
    });
}

}  // namespace
