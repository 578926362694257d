# Run by CPack after each package generator: for the Windows .zip, writes the manifests that
# install it with Scoop (scoop/splyx.json) and with winget (winget/, the version, installer
# and default locale manifests) beside it, with the package's version, its address (under
# CPACK_SPLYX_RELEASE_URL, in which @VERSION@ stands for the version) and its SHA-256.
# Other packages are passed over.
if(NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()
list(LENGTH CPACK_PACKAGE_FILES count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .zip, not: ${CPACK_PACKAGE_FILES}")
endif()
set(package ${CPACK_PACKAGE_FILES})
get_filename_component(package_name ${package} NAME)
set(version ${CPACK_PACKAGE_VERSION})
file(SHA256 ${package} hash)
string(TOUPPER ${hash} upper_hash)
string(REPLACE "@VERSION@" "${version}" url "${CPACK_SPLYX_RELEASE_URL}/${package_name}")
# Each tool's name for the processor.
if(CPACK_SPLYX_ARCHITECTURE STREQUAL "x86_64")
  set(scoop_architecture 64bit)
  set(winget_architecture x64)
elseif(CPACK_SPLYX_ARCHITECTURE MATCHES "^(arm64|aarch64)$")
  set(scoop_architecture arm64)
  set(winget_architecture arm64)
else()
  message(FATAL_ERROR "no Scoop or winget name for the processor ${CPACK_SPLYX_ARCHITECTURE}")
endif()
# The zip holds one folder, named as the package; the program is in it.
set(folder ${CPACK_PACKAGE_FILE_NAME})
set(summary "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
set(publisher "${CPACK_PACKAGE_VENDOR}")
set(homepage "${CPACK_SPLYX_HOMEPAGE}")
set(licence "${CPACK_SPLYX_LICENCE}")
foreach(text summary publisher homepage licence url)
  if(${text} MATCHES "[\"'\\\\]")
    message(FATAL_ERROR "the manifests cannot quote the ${text} [${${text}}]")
  endif()
endforeach()
# The summary begins with a capital letter here, as the summaries of both catalogues do.
string(SUBSTRING "${summary}" 0 1 first)
string(SUBSTRING "${summary}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(summary "${first}${rest}")

set(scoop_dir ${CPACK_PACKAGE_DIRECTORY}/scoop)
file(MAKE_DIRECTORY ${scoop_dir})
# "bin" makes Scoop put a shim for splyx.exe on the PATH; the note says how to load the
# PowerShell completion, which stays in the app's folder.
file(WRITE ${scoop_dir}/splyx.json "{
    \"version\": \"${version}\",
    \"description\": \"${summary}\",
    \"homepage\": \"${homepage}\",
    \"license\": \"${licence}\",
    \"architecture\": {
        \"${scoop_architecture}\": {
            \"url\": \"${url}\",
            \"hash\": \"${hash}\",
            \"extract_dir\": \"${folder}\"
        }
    },
    \"bin\": \"splyx.exe\",
    \"notes\": \"Completion in PowerShell: add  . \\\"$dir\\\\splyx.ps1\\\"  to your $PROFILE.\"
}
")

# winget's manifests for one version in three files, as its repository takes them; a zip
# that holds a portable program, which winget links as the command splyx.
set(identifier splyx.splyx)
set(manifest_version 1.6.0)
set(winget_dir ${CPACK_PACKAGE_DIRECTORY}/winget)
file(REMOVE_RECURSE ${winget_dir})
file(MAKE_DIRECTORY ${winget_dir})
set(head "PackageIdentifier: ${identifier}\nPackageVersion: '${version}'\n")
set(tail "ManifestVersion: ${manifest_version}\n")
file(WRITE ${winget_dir}/${identifier}.yaml "${head}DefaultLocale: en-US
ManifestType: version
${tail}")
file(WRITE ${winget_dir}/${identifier}.installer.yaml "${head}InstallerType: zip
NestedInstallerType: portable
NestedInstallerFiles:
  - RelativeFilePath: '${folder}\\splyx.exe'
    PortableCommandAlias: splyx
Installers:
  - Architecture: ${winget_architecture}
    InstallerUrl: '${url}'
    InstallerSha256: ${upper_hash}
ManifestType: installer
${tail}")
file(WRITE ${winget_dir}/${identifier}.locale.en-US.yaml "${head}PackageLocale: en-US
Publisher: '${publisher}'
PackageName: splyx
PackageUrl: '${homepage}'
License: '${licence}'
ShortDescription: '${summary}'
Moniker: splyx
ManifestType: defaultLocale
${tail}")
message(STATUS "Scoop and winget manifests for ${package_name}: ${scoop_dir}, ${winget_dir}")
