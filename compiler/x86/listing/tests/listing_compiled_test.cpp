// A whole compile through the library's start-up with the listing option: the unit's listing file
// shows the routine in the decoder's text, its branch by its label and its fixup by its target.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "block_services.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "compile_fixture.h"
#include "fixups.h"
#include "options.h"
#include "symbol.h"

namespace {

class ListingCompiledTest : public CompileTest {};

TEST_F(ListingCompiledTest, TheUnitsListingShowsTheRoutineInAssemblerText) {
    blockServices.genBody = [](Node*, Symbol* routine, std::uint8_t) {
        if (std::strcmp(routine->name, "Run") != 0) return;
        StartProc(routine, 0);
        Gen3Bytes(0x55, 0x8B, 0xEC);  // push ebp; mov ebp,esp
        Label* done = NewLabel();
        GenBcc(4, done);
        GenByte(0x68);  // push offset Run+8
        GenFixup(fixAbs32, routine);
        GenLong(8);
        Gen3Bytes(0x83, 0xEC, 0x10);
        SetLabel(done);
        GenByte(0xC3);
        EndProcInTable(routine, 0, nullptr);
    };
    defOptions.outputFlags |= kOutputListing;
    Source("System", "unit System; interface type TObject = class end; implementation end.");
    Source("SysInit", "unit SysInit; interface implementation end.");
    Source("L", "unit L; interface procedure Run; implementation procedure Run; begin end; end.");
    UnitRecord* unit = Compile("L");
    defOptions.outputFlags &= static_cast<std::uint8_t>(~kOutputListing);
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(host.files.count("L.lst"));
    const std::string& listing = host.files["L.lst"];
    for (const char* line :
         {"   0: 55               push      ebp\r\n", "   1: 8BEC             mov       ebp,esp\r\n", "68",
          "push      offset Run+8\r\n", "83EC10           sub       esp,16\r\n", "C3               ret \r\n"})
        EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
    // The jump names the label the listing prints before the ret.
    std::size_t jump = listing.find("je        _L");
    ASSERT_NE(jump, std::string::npos) << listing;
    std::string label = listing.substr(jump + 10, listing.find(' ', jump + 10) - jump - 10);
    EXPECT_NE(listing.find("\r\n" + label + ":\r\n"), std::string::npos) << label << "\n" << listing;
    EXPECT_NE(listing.find(label + " \t# $+2+"), std::string::npos) << listing;
}

}  // namespace
