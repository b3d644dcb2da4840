# taons_metainfo(OUTPUT URL): the AppStream file from data/taons.metainfo.xml.in, listing the
# three docs/ pictures as screenshots under the web folder URL, or none when URL is empty.
function(taons_metainfo output url)
  set(TAONS_METAINFO_SCREENSHOTS "")
  if(url)
    string(CONCAT TAONS_METAINFO_SCREENSHOTS
      "  <screenshots>\n"
      "    <screenshot type=\"default\">\n"
      "      <caption>The window at its first start: the spiral figure</caption>\n"
      "      <image>${url}/spiral.png</image>\n"
      "    </screenshot>\n"
      "    <screenshot>\n"
      "      <caption>An example configuration running, with point numbers</caption>\n"
      "      <image>${url}/cluster-run.png</image>\n"
      "    </screenshot>\n"
      "    <screenshot>\n"
      "      <caption>The example's comment on the Commentary page</caption>\n"
      "      <image>${url}/cluster-comment.png</image>\n"
      "    </screenshot>\n"
      "  </screenshots>\n")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/data/taons.metainfo.xml.in ${output} @ONLY)
endfunction()
