# Cases of the shared unit tests that check what the Linux stand-ins do where
# Windows does otherwise; tests/windows checks the Windows behaviour instead.
# One list per test program, in --gtest_filter form.

# The log's lines end in the platform's kLineEnd, CR LF on Windows
# (windows_platform_test: LogLinesEndInCrLf).
set(VCDDB_WINDOWS_EXCLUDE_driver_lifecycle_test "LifecycleTest.BannerWithLogOn")
set(VCDDB_WINDOWS_EXCLUDE_log_test "LogTest.StampedLinesAppended:LogTest.LongMessageIsCutAt1023Characters")

# The path separator is "\" (windows_platform_test: DatabasePathGetsABackslash);
# the profile is the system's, which writes CR LF and its own spacing
# (windows_platform_test: Profile*).
set(VCDDB_WINDOWS_EXCLUDE_settings_test
  "SettingsTest.PathsAreNormalisedAtLoad:SettingsTest.LongValuesAreCutTo254Characters:SettingsTest.NormalisationOfA255CharacterValueStaysInItsSlot:SettingsTest.SaveKeepsTheHostsSectionsAndIsReadBack:SettingsTest.WriteIntSettingWritesPlainDecimal")

# Temporary names join with "\" and have no POSIX mode bits
# (windows_platform_test: TempFileIn*).
set(VCDDB_WINDOWS_EXCLUDE_ui_services_test
  "ServicesTest.TempFileIsNewPrivateAndUnique:ServicesTest.TempFileFallsBackToTheFixedName")

# The system's profile functions: an empty value reads as the default number,
# a written file is rewritten whole with CR LF and "key=value" spacing.
set(VCDDB_WINDOWS_EXCLUDE_platform_profile_test
  "ProfileTest.ReadsValuesAndDefaults:ProfileTest.ReadsIntegers:ProfileTest.WriteCreatesFileSectionAndKey:ProfileTest.WriteTouchesOnlyItsOwnLine")

# No libcdio on Windows: real drives are read through MCI (windows_real_platform_test:
# WindowsMciTest.*).
set(VCDDB_WINDOWS_EXCLUDE_toc_cd_device_test
  "CdDeviceTest.PathsThatAreNoDiscGiveAClearError:CdDeviceTest.DiscImageReadThroughLibcdio")

# The options dialog's tests expect "/" appended to Path and LF profiles; on
# Windows the dialog runs through its real window in windows_e2e. The
# system's profile functions write the file themselves, where the test
# platform's file faults do not reach.
set(VCDDB_WINDOWS_EXCLUDE_options_dialog_test
  "OptionsDialogTest.ScriptsGiveTheirMessagesAndProfiles:OptionsDialogTest.OpeningShowsTheSettingsCentred:OptionsDialogTest.RejectedOkThenCancelKeepsEditsLiveAndTheFileAsItWas:OptionsDialogTest.WhatTheDialogSavesIsWhatTheNextLoadReads:OptionsDialogTest.AnOkTheProfileCannotTakeIsToldNotSaved")

# Entries written anew end their lines in CR LF here, and the store joins its
# paths with "\" (windows_local_store_test: the same saves in their Windows
# forms, and the access rights of a replaced file as Windows keeps them). A
# missing Path is named by the system's own text (LocalStoreTest checks
# Linux's; windows_local_store_test AMissingPathFails the Windows one).
set(VCDDB_WINDOWS_EXCLUDE_localdb_store_test
  "LocalStoreTest.AMissingPathIsNotCreated:LocalStoreTest.WindowsLayoutCreatesARangeFileForOneFirstByte:LocalStoreTest.WindowsLayoutReplacesTheEntryAndKeepsTheRest:LocalStoreTest.WindowsLayoutLogLines:LocalStoreTest.UnixLayoutWritesTheFileAnew:LocalStoreTest.WindowsLayoutFailedReplaceLeavesTheOriginal:LocalStoreTest.FailedAppendOrNewFileLeavesNothingBehind:LocalStoreTest.ReplacedRangeFileKeepsItsAccessRights")
