"""Small hand-made tables that complete the Debian data for the converter.

TrustedQSL's config.xml names every deleted DXCC entity with its dates and
zones, and every US state with its zones, but gives no call prefixes,
continents, coordinates or time offsets for them. These come from here,
written from general public knowledge (the ARRL's deleted-entity list, atlas
positions); coordinates are approximate centres, good to about a degree.

Conventions, as in the generated country files:
- latitude north positive, longitude east positive (the converter writes
  them with hemisphere letters);
- UTC offset in hours *behind* UTC (local time = UTC - value), the sign the
  country files use: Germany is "-1.0", New York "5.0".
"""

# Deleted entities, by ADIF number:
#   marks (space separated; first one is the entity's prefix), continent,
#   latitude, longitude, UTC offset, and optionally "ITU:CQ" when the first
#   zone pair of config.xml is not the best single choice.
#
# Marks: real prefixes where the entity had prefixes of its own. Where it
# shared a prefix with other entities of its time (VQ9, CR8, VK9, HK0, EA9),
# a lower-case designation in the style of cty.csv ("VQ9/a") names it
# without matching any call, so it cannot take calls of its neighbours.
# Empty where no prefix is known with confidence: such a line gives the
# entity its name and dates but resolves no call.
DELETED = {
    2: ("", "AS", 14.10, 42.80, "-3.0"),                 # Abu Ail Islands
    8: ("VQ9/a", "AF", -9.40, 46.40, "-4.0"),            # Aldabra
    19: ("HK0/b", "NA", 15.90, -78.60, "5.0"),           # Bajo Nuevo
    23: ("", "AF", -5.20, 72.50, "-6.0"),                # Blenheim Reef
    25: ("ZC5", "OC", 5.90, 116.10, "-8.0"),             # British North Borneo
    26: ("VQ6", "AF", 9.60, 44.10, "-3.0"),              # British Somaliland
    28: ("KZ5", "NA", 9.00, -79.60, "5.0"),              # Canal Zone
    30: ("PK6", "OC", -1.50, 121.00, "-8.0"),            # Celebes & Molucca Islands
    39: ("FH8", "AF", -11.70, 43.30, "-3.0"),            # Comoro Islands
    42: ("CR8/d", "AS", 20.40, 72.80, "-5.5"),           # Damao, Diu
    44: ("VQ9/d", "AF", -5.70, 53.70, "-4.0"),           # Desroches
    55: ("VQ9/f", "AF", -10.10, 51.20, "-4.0"),          # Farquhar
    57: ("FQ8", "AF", -4.30, 15.30, "-1.0"),             # French Equatorial Africa
    58: ("FI8", "AS", 21.00, 105.80, "-7.0"),            # French Indo-China
    59: ("FF8", "AF", 14.70, -17.40, "0.0"),             # French West Africa
    67: ("FN8", "AS", 11.90, 79.80, "-5.5"),             # French India
    68: ("8Z5 9K3", "AS", 28.50, 48.00, "-3.0"),         # Kuwait/Saudi Arabia Neutral Zone
    81: ("DL DA DB DC DD DE DF DG DH DI DJ DK DM DN DO DP DQ DR",
         "EU", 51.00, 10.00, "-1.0"),                    # Germany (to 1973)
    85: ("PJ2 PJ3 PJ4 PJ9", "SA", 12.20, -69.00, "4.0"), # Netherlands Antilles
    93: ("", "AF", -12.40, 46.40, "-3.0"),               # Geyser Reef
    101: ("CR8/g", "AS", 15.50, 73.80, "-5.5"),          # Goa
    102: ("ZD4", "AF", 5.60, -0.20, "0.0"),              # Gold Coast, Togoland
    113: ("EA9/i", "AF", 29.40, -10.20, "0.0"),          # Ifni
    115: ("I5", "AF", 2.00, 45.30, "-3.0"),              # Italian Somaliland
    119: ("PK1 PK2 PK3", "OC", -6.20, 106.80, "-7.0"),   # Java
    127: ("VS9K", "AS", 15.30, 42.60, "-3.0"),           # Kamaran Islands
    128: ("UN1", "EU", 61.80, 34.30, "-3.0"),            # Karelo-Finnish Republic
    134: ("KH5K", "OC", 6.40, -162.40, "11.0"),          # Kingman Reef
    139: ("VS9O", "AS", 17.50, 56.00, "-4.0"),           # Kuria Muria Island
    151: ("R1MV", "EU", 60.60, 28.60, "-3.0"),           # Malyj Vysotskij Island
    154: ("4W", "AS", 15.40, 44.20, "-3.0"),             # Yemen Arab Republic
    155: ("VS2 9M2", "AS", 3.10, 101.70, "-8.0"),        # Malaya
    164: ("C9", "AS", 45.80, 126.60, "-8.0"),            # Manchuria
    178: ("1M", "OC", -23.60, -179.00, "-12.0"),         # Minerva Reef
    183: ("PK5", "OC", -1.00, 114.00, "-8.0"),           # Netherlands Borneo
    184: ("JZ0", "OC", -2.50, 140.70, "-9.0"),           # Netherlands New Guinea
    186: ("VO", "NA", 48.50, -56.00, "3.5", "09:05"),    # Newfoundland, Labrador
    193: ("KR6 KR8", "AS", 26.30, 127.80, "-9.0"),       # Okinawa
    194: ("7J1", "AS", 20.40, 136.10, "-9.0"),           # Okino Tori-shima
    196: ("ZC6", "AS", 31.80, 35.20, "-2.0"),            # Palestine (to 1968)
    198: ("VK9/p", "OC", -9.40, 147.20, "-10.0"),        # Papua Territory
    200: ("CR8/t", "OC", -8.60, 125.60, "-9.0"),         # Portuguese Timor
    208: ("9U5", "AF", -3.40, 29.40, "-2.0"),            # Ruanda-Urundi
    210: ("9S4", "EU", 49.20, 7.00, "-1.0"),             # Saar
    218: ("OK OL", "EU", 50.10, 14.40, "-1.0"),          # Czechoslovakia
    220: ("VS4", "OC", 1.60, 110.30, "-8.0"),            # Sarawak
    226: ("8Z4", "AS", 29.10, 44.60, "-3.0"),            # Saudi Arabia/Iraq Neutral Zone
    228: ("HK0/s", "NA", 14.30, -80.30, "5.0"),          # Serrana Bank & Roncador Cay
    229: ("DM Y2 Y3 Y4 Y5 Y6 Y7 Y8 Y9", "EU", 52.50, 13.40, "-1.0"),  # German Democratic Republic
    231: ("AC3", "AS", 27.30, 88.60, "-5.5"),            # Sikkim
    243: ("VS9A VS9P VS9S 7O", "AS", 12.80, 45.00, "-3.0"),  # People's Dem Rep of Yemen
    244: ("ST0", "AF", 4.90, 31.60, "-3.0"),             # Southern Sudan
    255: ("PJ5 PJ6 PJ7 PJ8", "NA", 18.00, -63.10, "4.0"),  # Sint Maarten, Saba, St Eustatius
    258: ("PK4", "OC", 0.50, 101.50, "-7.0"),            # Sumatra
    261: ("KS4", "NA", 17.40, -83.90, "6.0"),            # Swan Islands
    264: ("", "AF", 35.80, -5.80, "0.0"),                # Tangier
    267: ("VK9/g", "OC", -6.70, 147.00, "-10.0"),        # Territory of New Guinea
    268: ("AC4", "AS", 29.70, 91.10, "-6.0"),            # Tibet
    271: ("MF2", "EU", 45.60, 13.80, "-1.0"),            # Trieste
    307: ("VQ1", "AF", -6.20, 39.20, "-3.0"),            # Zanzibar
    488: ("ZS9", "AF", -22.90, 14.50, "-2.0"),           # Walvis Bay
    493: ("", "AF", -26.60, 15.20, "-2.0"),              # Penguin Islands
}

# US states of config.xml (ADIF 291, Alaska 6, Hawaii 110): approximate
# geographic centre and the UTC offset of the state's main time zone.
# Zones come from config.xml; where it lists several ITU zones for a state,
# the converter takes the one of the centre (6 west of 110 W, 7 up to 90 W,
# 8 east of it).
US_STATES = {
    "AL": (32.80, -86.80, "6.0"),
    "AK": (64.00, -150.00, "9.0"),
    "AZ": (34.30, -111.70, "7.0"),
    "AR": (34.90, -92.40, "6.0"),
    "CA": (37.20, -119.40, "8.0"),
    "CO": (39.00, -105.50, "7.0"),
    "CT": (41.60, -72.70, "5.0"),
    "DE": (39.00, -75.50, "5.0"),
    "DC": (38.90, -77.00, "5.0"),
    "FL": (28.60, -82.40, "5.0"),
    "GA": (32.70, -83.40, "5.0"),
    "HI": (20.80, -156.30, "10.0"),
    "ID": (44.40, -114.60, "7.0"),
    "IL": (40.00, -89.20, "6.0"),
    "IN": (39.90, -86.30, "5.0"),
    "IA": (42.10, -93.50, "6.0"),
    "KS": (38.50, -98.40, "6.0"),
    "KY": (37.50, -85.30, "5.0"),
    "LA": (31.10, -92.00, "6.0"),
    "ME": (45.40, -69.20, "5.0"),
    "MD": (39.00, -76.80, "5.0"),
    "MA": (42.30, -71.80, "5.0"),
    "MI": (44.30, -85.40, "5.0"),
    "MN": (46.30, -94.30, "6.0"),
    "MS": (32.70, -89.70, "6.0"),
    "MO": (38.40, -92.50, "6.0"),
    "MT": (47.00, -109.60, "7.0"),
    "NE": (41.50, -99.80, "6.0"),
    "NV": (39.30, -116.60, "8.0"),
    "NH": (43.70, -71.60, "5.0"),
    "NJ": (40.20, -74.70, "5.0"),
    "NM": (34.40, -106.10, "7.0"),
    "NY": (42.90, -75.50, "5.0"),
    "NC": (35.60, -79.40, "5.0"),
    "ND": (47.50, -100.50, "6.0"),
    "OH": (40.30, -82.80, "5.0"),
    "OK": (35.60, -97.50, "6.0"),
    "OR": (43.90, -120.60, "8.0"),
    "PA": (40.90, -77.80, "5.0"),
    "RI": (41.70, -71.50, "5.0"),
    "SC": (33.90, -80.90, "5.0"),
    "SD": (44.40, -100.20, "6.0"),
    "TN": (35.90, -86.40, "6.0"),
    "TX": (31.50, -99.30, "6.0"),
    "UT": (39.30, -111.70, "7.0"),
    "VT": (44.10, -72.70, "5.0"),
    "VA": (37.50, -78.90, "5.0"),
    "WA": (47.40, -120.50, "8.0"),
    "WV": (38.60, -80.60, "5.0"),
    "WI": (44.60, -89.90, "6.0"),
    "WY": (43.00, -107.60, "7.0"),
}

# Portable suffixes that never change the entity; the resolver also knows
# "QRP", "QRPP", "P" and every digit-free word of four letters or more.
# "LH" matters most: without it "/LH" (lighthouse) would read as Norway.
IGNORED_SUFFIXES = ["P", "M", "MM", "AM", "QRP", "QRPP", "QRO", "LH", "AE", "AG", "KT"]
