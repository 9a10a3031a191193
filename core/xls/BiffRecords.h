#pragma once
// Record types of the BIFF5 and BIFF8 workbook streams.
#include <QtGlobal>

namespace xls::biff {

enum : quint16 {
    recBOF = 0x0809,
    recEOF = 0x000A,
    recFilePass = 0x002F,
    recCodePage = 0x0042,
    recWindow1 = 0x003D,
    recFont = 0x0031,
    recXF = 0x00E0,
    recStyle = 0x0293,
    recBoundSheet = 0x0085,
    recSST = 0x00FC,
    recContinue = 0x003C,
    recExtSST = 0x00FF,
    recDimensions = 0x0200,
    recLabelSST = 0x00FD,
    recLabel = 0x0204,
    recRString = 0x00D6,
    recNumber = 0x0203,
    recRK = 0x027E,
    recMulRK = 0x00BD,
    recFormula = 0x0006,
    recString = 0x0207,
    recBoolErr = 0x0205,
    recArray = 0x0221,
    recShrFmla = 0x04BC,
    recTable = 0x0236,
    recWindow2 = 0x023E,
};

// Kinds of substream a BOF opens.
constexpr quint16 kGlobals = 0x0005;
constexpr quint16 kWorksheet = 0x0010;

} // namespace xls::biff
