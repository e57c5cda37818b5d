# Placeholder until the package lands.
puts "torvane_syn"
