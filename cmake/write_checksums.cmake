# cmake -DOUTPUT=SUMS -DFILES=A;B;... -P write_checksums.cmake
# Writes the SHA-256 of each file in the format of sha256sum, by file name
# only, so that `sha256sum -c SHA256SUMS` checks the files where they lie.
set(lines "")
foreach(file IN LISTS FILES)
  file(SHA256 ${file} hash)
  get_filename_component(name ${file} NAME)
  string(APPEND lines "${hash}  ${name}\n")
endforeach()
file(WRITE ${OUTPUT} "${lines}")
