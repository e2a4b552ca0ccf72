# First half of a description cut between two members: this object ends
# with the marker, and the imported name follows in the next member.
	.text
	.globl	tools_version
	.globl	"theImportedSymbol"
tools_version:
	movl	$3, %eax
	ret
"theImportedSymbol":
	ret
