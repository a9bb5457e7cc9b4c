# Makes the workbooks with dates, times and the binary format (run in this
# folder with /usr/bin/python3; Debian python3-openpyxl 3.x, python3-xlwt
# 1.3). The values written here are what the tests expect back: dates as
# year/month/day, times as hours:minutes:seconds, numbers to the last digit.
import datetime
import openpyxl
import xlwt

# openpyxl_dates.xlsx and openpyxl_dates1904.xlsx: date-formatted cells
# (stored as serial numbers) in both date systems, beside plain numbers.
for name, epoch in (("openpyxl_dates.xlsx", None), ("openpyxl_dates1904.xlsx", openpyxl.utils.datetime.CALENDAR_MAC_1904)):
    wb = openpyxl.Workbook()
    if epoch is not None:
        wb.epoch = epoch
    ws = wb.active
    ws.append(["", "When", "Clock", "Amount"])
    ws.append(["a", datetime.date(2023, 5, 17), datetime.time(16, 45, 32), 45063])
    ws.append(["b", datetime.datetime(2023, 5, 18, 14, 29, 46), datetime.time(0, 0, 0), 0.5])
    ws.append(["c", datetime.date(1904, 1, 2), datetime.time(23, 59, 59), -3])
    ws.append(["d", datetime.date(2014, 8, 14), datetime.timedelta(hours=27, minutes=30), 1e-3])
    # A format of its own, and an elapsed-time one.
    ws["B6"] = datetime.date(2000, 2, 29)
    ws["B6"].number_format = 'dd"."mm"."yyyy'
    ws["C6"] = 1.75
    ws["C6"].number_format = "[h]:mm:ss"
    ws["D6"] = 2.5
    ws["D6"].number_format = "0.00"
    wb.save(name)

# xlwt_types.xls: a workbook of the binary format with numbers, texts, dates,
# empty cells and a second sheet.
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("Counts")
dates = xlwt.easyxf(num_format_str="yyyy-mm-dd")
stamps = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
clocks = xlwt.easyxf(num_format_str="hh:mm:ss")
rows = [
    ["", "Depth", "Taxon A", "Sampled", "Note"],
    ["S1", 1.25, 3, (datetime.date(2023, 5, 17), dates), "Smith, J."],
    ["S2", -0.5, 1e-3, (datetime.datetime(2023, 5, 18, 14, 29, 46), stamps), "Zo\u00eb \u20ac"],
    ["S3", 12345678901, None, (datetime.time(16, 45, 32), clocks), None],
    ["S4", 3.141592653589793, 2.5e-10, None, "007"],
]
for r, row in enumerate(rows):
    for c, v in enumerate(row):
        if v is None or v == "":
            continue
        if isinstance(v, tuple):
            ws.write(r, c, v[0], v[1])
        else:
            ws.write(r, c, v)
ws.write(6, 2, 42)  # after an empty row
wb.add_sheet("Second").write(0, 0, "not read")
wb.save("xlwt_types.xls")

# xlwt_password.xls: the same kind of workbook marked as protected by a
# password: a FILEPASS record (XOR obfuscation, key 0x1234, verifier 0x5678)
# right after the workbook's BOF record, which is where Excel puts it.
import struct

bof = xlwt.Workbook._Workbook__bof_rec
xlwt.Workbook._Workbook__bof_rec = lambda self: bof(self) + struct.pack("<HHHHH", 0x002F, 6, 0, 0x1234, 0x5678)
wb = xlwt.Workbook()
wb.add_sheet("Locked").write(0, 0, 1.5)
wb.save("xlwt_password.xls")
